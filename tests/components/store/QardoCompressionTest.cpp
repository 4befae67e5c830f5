// The four record methods: hand-built inputs for each decoder, the choice among the methods,
// records of every method in a volume, and block-compressed volumes.
#include "LzoBlock.h"
#include "StoreTestSupport.h"
#include "TempDir.h"
#include "VolumeBuilder.h"

#include "components/store/QardoCompress.h"
#include "components/store/QardoDmc.h"
#include "components/store/QardoHuffman.h"
#include "components/store/QardoScramble.h"
#include "platform/ByteOrder.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

using kxtest::RandomBytes;

using Bytes = std::vector<unsigned char>;

// Copies the string's bytes into a byte vector.
Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The output buffer holds twice the input plus 256, so even incompressible input fits. On failure
// the test records an error and the result is empty.
Bytes Huffman(const Bytes& in) {
    Bytes out(in.size() * 2 + 256);
    int32_t n =
        QardoHuffmanEncode(out.data(), uint32_t(out.size()), in.data(), uint32_t(in.size()));
    EXPECT_GT(n, 0);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// The same buffer rule as Huffman, applied to the DMC encoder.
Bytes Dmc(const Bytes& in) {
    Bytes out(in.size() * 2 + 256);
    int32_t n = QardoDmcEncode(out.data(), uint32_t(out.size()), in.data(), uint32_t(in.size()));
    EXPECT_GT(n, 0);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// Sixteen 0xEE guard bytes follow the requested length and must stay untouched. *produced receives
// the decoder's return value: the count of bytes written, or -1.
Bytes DmcDecoded(const Bytes& in, uint32_t length, int32_t* produced) {
    Bytes out(length + 16, 0xEE);
    *produced = QardoDmcDecode(out.data(), length, in.data(), uint32_t(in.size()));
    for (size_t i = length; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the length at " << i;
    out.resize(length);
    return out;
}

// The tab-separated lines repeat with counters, giving compressible text cut to exactly n bytes.
Bytes JobText(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "Job " + std::to_string(i) + "\tStandard 500 dpi 12.50 x 8.00 mm 2024-05-0" +
             std::to_string(i % 9) + "\r\n";
    s.resize(n);
    return B(s);
}

} // namespace

TEST(QardoHuffman, HandBuiltTreeFollowsTheCandidateRule) {
    // Weights a = 1, b = 1, c = 2: b and a merge first (b left), then c joins on the left:
    // c = 0, b = 10, a = 11; bits go into each byte from its lowest bit up.
    uint32_t weights[256] = {};
    weights['a'] = weights['b'] = 1;
    weights['c'] = 2;
    QardoHuffmanTree tree(weights);
    ASSERT_TRUE(tree.Valid());
    unsigned char out[4] = {};
    // "abc" is a = 11, b = 10, c = 0 filled from bit 0 up: bits 0 to 3 are 1, 1, 1, 0 and bit 4 is
    // 0, so the byte is 0x07 and one byte is reported.
    EXPECT_EQ(tree.Encode(out, sizeof out, reinterpret_cast<const unsigned char*>("abc"), 3), 1);
    EXPECT_EQ(out[0], 0x07);
    EXPECT_EQ(tree.Encode(out, sizeof out, reinterpret_cast<const unsigned char*>("cab"), 3), 1);
    EXPECT_EQ(out[0], 0x0E); // 0, 11, 10
    // Empty input still reports one byte written.
    EXPECT_EQ(tree.Encode(out, sizeof out, nullptr, 0), 1);
    // 'd' has zero weight, so it has no code and encoding fails with -1.
    EXPECT_EQ(tree.Encode(out, sizeof out, reinterpret_cast<const unsigned char*>("d"), 1), -1);

    // "cababc" is 0 11 10 11 10 0: ten bits.
    const unsigned char stream[] = {0xEE, 0x00};
    unsigned char decoded[6] = {};
    EXPECT_EQ(tree.Decode(decoded, 6, stream, 2), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), 6), "cababc");
    // One byte holds only 8 of the 10 bits needed for six symbols, so decoding fails.
    EXPECT_EQ(tree.Decode(decoded, 6, stream, 1), -1);
    // With all weights zero there is no tree: it is invalid, and decoding with it fails.
    uint32_t none[256] = {};
    EXPECT_FALSE(QardoHuffmanTree(none).Valid());
    EXPECT_EQ(QardoHuffmanTree(none).Decode(decoded, 1, stream, 2), -1);
}

TEST(QardoHuffman, BuiltInWeightsCodeEveryByte) {
    const uint32_t* w = QardoBuiltInWeights();
    EXPECT_EQ(w[0], 20000000u);
    EXPECT_EQ(w[4], 9000000u);
    EXPECT_EQ(w[13], 3596143u);
    EXPECT_EQ(w[32], 31992096u);
    // Every byte must weigh at least 1 so every byte has a code; 137 bytes sit at that minimum.
    int ones = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(w[i], 1u);
        ones += w[i] == 1;
    }
    EXPECT_EQ(ones, 137);
    for (int d = '0'; d <= '9'; ++d)
        EXPECT_TRUE(w[d] >= 2707948 && w[d] <= 9599187) << d;
    for (int c = 'A'; c <= 'Z'; ++c)
        EXPECT_TRUE(w[c] >= 272397 && w[c] <= 3139272) << c;

    // Text, random bytes and zeros must each decode back to the input, and the job text must
    // shrink.
    for (const Bytes& in : {JobText(3000), RandomBytes(700, 1), Bytes(256, 0)}) {
        Bytes coded = Huffman(in);
        Bytes out(in.size());
        ASSERT_EQ(QardoHuffmanDecode(out.data(), uint32_t(out.size()), coded.data(),
                                     uint32_t(coded.size())),
                  0);
        EXPECT_EQ(out, in);
    }
    EXPECT_LT(Huffman(JobText(3000)).size(), 3000u);
}

TEST(QardoDmc, HandBuiltStreams) {
    // Nothing: the end mark 0xFFFFFF alone.
    EXPECT_EQ(Dmc({}), (Bytes{0xFF, 0xFF, 0xFF}));
    int32_t produced = -9;
    // The bare end mark decodes to zero bytes even when 10 are asked for.
    DmcDecoded({0xFF, 0xFF, 0xFF}, 10, &produced);
    EXPECT_EQ(produced, 0);
    // One zero byte from the fresh model: every bit halves the range from the top, which
    // leaves high = 0x10000 and the end mark 0x00FFFE.
    EXPECT_EQ(Dmc({0x00}), (Bytes{0x00, 0xFF, 0xFE}));
    EXPECT_EQ(DmcDecoded({0x00, 0xFF, 0xFE}, 1, &produced), Bytes{0x00});
    EXPECT_EQ(produced, 1);
    // The end mark ends the record even with input left after it: a damaged stream yields
    // fewer bytes than asked, which the record's reader refuses, never made-up ones.
    DmcDecoded({0x00, 0xFF, 0xFE, 0x00}, 2, &produced);
    EXPECT_EQ(produced, 1);
    // Too short to be a stream.
    EXPECT_EQ(DmcDecoded({0x00, 0xFF}, 1, &produced), Bytes{0xEE});
    EXPECT_EQ(produced, -1);
}

TEST(QardoDmc, RoundTripsAndStaysWithinItsBuffers) {
    struct Case {
        const char* what;
        Bytes input;
    };
    const Case cases[] = {
        {"zeros", Bytes(1000, 0)},
        {"text", JobText(5000)},
        {"random, the model resets every 256 bytes", RandomBytes(3000, 7)},
        {"long repetition, the clone area fills", JobText(60000)},
    };
    // Each input must round-trip exactly; then half the stream and same-length random bytes must
    // decode without passing the guard bytes or the asked length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes coded = Dmc(c.input);
        int32_t produced = 0;
        EXPECT_EQ(DmcDecoded(coded, uint32_t(c.input.size()), &produced), c.input);
        EXPECT_EQ(produced, int32_t(c.input.size()));
        // Cut short or garbled, decoding stops within its buffers.
        Bytes cut(coded.begin(), coded.begin() + long(coded.size() / 2));
        DmcDecoded(cut, uint32_t(c.input.size()), &produced);
        EXPECT_LT(produced, int32_t(c.input.size()));
        Bytes garbled = RandomBytes(coded.size(), 3);
        DmcDecoded(garbled, uint32_t(c.input.size()), &produced);
        EXPECT_LE(produced, int32_t(c.input.size()));
    }
    // A long run of zeros shrinks below 100 bytes.
    EXPECT_LT(Dmc(Bytes(1000, 0)).size(), 100u);
    unsigned char small[4];
    // Four bytes cannot hold 100 bytes of encoded text, so the encoder reports -1.
    EXPECT_EQ(QardoDmcEncode(small, sizeof small, JobText(100).data(), 100), -1);
}

TEST(QardoCompress, SmallestMethodWinsAndDecodesBack) {
    struct Case {
        const char* what;
        Bytes input;
        bool compressed;
    };
    const Case cases[] = {
        {"15 bytes are always stored", Bytes(15, 0), false},
        {"1000 zeros", Bytes(1000, 0), true},
        {"job text", JobText(4000), true},
        {"random bytes stay stored", RandomBytes(2000, 11), false},
    };
    // QardoCompress reads the length from the low bits of sizeWord, writes the chosen method into
    // its top byte and returns the count of stored bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t length = uint32_t(c.input.size());
        Bytes stored(std::max<size_t>(2 * length, 256));
        uint32_t sizeWord = length | 0xAA000000; // the method bits are replaced
        int32_t n = QardoCompress(stored.data(), c.input.data(), &sizeWord);
        ASSERT_GT(n, 0);
        EXPECT_EQ(QardoLengthOf(sizeWord), length);
        EXPECT_EQ(QardoMethodOf(sizeWord) != QARDO_METHOD_STORED, c.compressed);
        // A method other than stored is chosen only when it yields fewer bytes than the input.
        EXPECT_EQ(n < int32_t(length), c.compressed);
        Bytes out(length);
        ASSERT_EQ(QardoDecompress(out.data(), stored.data(), uint32_t(n), sizeWord), 0);
        EXPECT_EQ(out, c.input);
    }
    // Without the Huffman and DMC trials, LZO takes the zeros.
    g_qardoSkipHuffman = g_qardoSkipDmc = 1;
    Bytes zeros(1000, 0), stored(2000);
    uint32_t sizeWord = 1000;
    int32_t n = QardoCompress(stored.data(), zeros.data(), &sizeWord);
    g_qardoSkipHuffman = g_qardoSkipDmc = 0;
    EXPECT_EQ(QardoMethodOf(sizeWord), QARDO_METHOD_LZO);
    // LZO output starts with a big-endian count of the bytes that follow it, here n - 4.
    EXPECT_EQ(GetBE32(stored.data()), uint32_t(n - 4));
    Bytes out(1000, 1);
    EXPECT_EQ(QardoDecompress(out.data(), stored.data(), uint32_t(n), sizeWord), 0);
    EXPECT_EQ(out, zeros);
    // An LZO length beyond the stored bytes, and an unknown method, are refused untouched.
    EXPECT_EQ(QardoDecompress(out.data(), stored.data(), uint32_t(n - 1), sizeWord), -1);
    EXPECT_EQ(QardoDecompress(out.data(), stored.data(), uint32_t(n), 0x10000000 | 1000), -1);
}

TEST(QardoCompress, RecordsOfEveryMethodReadBackAndDmcIsBuiltOnlyForDmc) {
    kxtest::TempDir dir;
    // The record layout is stored, Huffman, LZO, DMC, then two damaged records. The 400-byte run
    // makes the fields compressible.
    std::vector<std::string> texts = {"Job 1", std::string(400, 'a'), "C:\\spool\\job1.tsf",
                                      "Standard"};
    Bytes fields = B(fixtures::TextFields(texts));
    uint32_t length = uint32_t(fields.size());
    auto asString = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    fixtures::VolumeBuilder builder;
    builder.AddRecord(length, asString(fields));
    builder.AddRecord(length | uint32_t(QARDO_METHOD_HUFFMAN) << 24, asString(Huffman(fields)));
    builder.AddRecord(length | uint32_t(QARDO_METHOD_LZO) << 24,
                      asString(fixtures::LzoBlock(fields)), 7);
    builder.AddRecord(length | uint32_t(QARDO_METHOD_DMC) << 24, asString(Dmc(fields)));
    Bytes lzoShort = fixtures::LzoBlock(fields);
    // The length word is set to the whole block size, which includes its own four bytes, so it
    // claims four bytes more than follow.
    PutBE32(lzoShort.data(), uint32_t(lzoShort.size())); // length beyond the data
    builder.AddRecord(length | uint32_t(QARDO_METHOD_LZO) << 24, asString(lzoShort));
    Bytes huffmanShort = Huffman(fields);
    // Half a Huffman stream cannot produce the full field length.
    huffmanShort.resize(huffmanShort.size() / 2);
    builder.AddRecord(length | uint32_t(QARDO_METHOD_HUFFMAN) << 24, asString(huffmanShort));
    std::string path = dir.str() + "KXLOG.VOL";
    kxtest::WriteFile(path, builder.Bytes());

    // The model is released first, so a model built by earlier DMC tests in this process cannot
    // satisfy the checks below.
    QardoDmcFreeModel();
    OpenLog log(path, "", 1);
    ASSERT_EQ(log.openStatus, 0);
    // Reading the stored, Huffman and LZO records must leave the DMC model unbuilt; only the DMC
    // record builds it.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadTextRecord(log, i, 4), texts) << i;
    EXPECT_FALSE(QardoDmcModelBuilt());
    EXPECT_EQ(ReadTextRecord(log, 3, 4), texts);
    EXPECT_TRUE(QardoDmcModelBuilt());
    // Both damaged records are refused, and the last error is a checksum failure.
    for (uint32_t i : {4u, 5u}) {
        EXPECT_EQ(QardoReadRecord(i, log.table, log.db()), nullptr) << i;
        EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_CHECKSUM) << i;
    }
    // Records written by the store use the stored method: their bytes are the field buffer.
    QardoCloseTable(log.table, log.db());
    log.table = nullptr;
    QardoCloseDatabase(log.db());
    EXPECT_FALSE(QardoDmcModelBuilt()); // the last database gave the models back
}

namespace {

// A block-compressed volume of 2048-byte blocks: the methods cycle through stored, Huffman and
// LZO; with a password the records are scrambled.
std::string CompressBlocks(const std::vector<std::string>& blocks, const char* password,
                           const QardoHuffmanTree* ownTree, const uint32_t* weights) {
    // The volume has a 2048-byte header with a banner, the block count at offset 1020 and optional
    // big-endian weights at 1024 to 2047. Then come four offset bytes per block and the records,
    // each an 8-byte head (method << 24 | 2048, then the stored size) plus its data. With 3 blocks
    // the first record starts at 2048 + 12 = 2060.
    uint32_t count = uint32_t(blocks.size());
    std::string header(2048, '\0');
    std::string text =
        "QARDO Compression Level 4 - Block-Level Compressed Database Volume File\r\r\r";
    header.replace(0, text.size(), text);
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    PutBE32(h + 1020, count);
    for (int i = 0; weights && i < 256; ++i)
        PutBE32(h + 1024 + 4 * i, weights[i]);
    // The scramble table is derived even without a password, but it is applied only when one is
    // given.
    unsigned char scrambled[32];
    QardoScramblePassword(password, scrambled);
    unsigned char table[2048];
    QardoDeriveScrambleTable(scrambled, table, sizeof table);
    std::string offsets(4 * count, '\0'), records;
    uint32_t at = 2048 + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        Bytes block = B(blocks[i]);
        uint8_t method = i % 3 == 0 ? QARDO_METHOD_STORED
                                    : (i % 3 == 1 ? QARDO_METHOD_HUFFMAN : QARDO_METHOD_LZO);
        Bytes data = block;
        if (method == QARDO_METHOD_HUFFMAN && ownTree) {
            // The own tree encodes into a 4352-byte buffer (4096 + 256), and data is cut to the
            // length it returns.
            data.assign(4096 + 256, 0);
            data.resize(size_t(ownTree->Encode(data.data(), 4352, block.data(), 2048)));
        } else if (method == QARDO_METHOD_HUFFMAN) {
            data = Huffman(block);
        } else if (method == QARDO_METHOD_LZO) {
            data = fixtures::LzoBlock(block);
        }
        if (password[0]) {
            // Each data byte is XORed with the table byte at its position modulo 2048 and with one
            // byte derived from the record's stored size.
            unsigned char b = QardoRecordScrambleByte(uint32_t(data.size()));
            for (size_t k = 0; k < data.size(); ++k)
                data[k] ^= table[k % 2048] ^ b;
        }
        std::string rec(8, '\0');
        PutBE32(reinterpret_cast<unsigned char*>(rec.data()), uint32_t(method) << 24 | 2048);
        PutBE32(reinterpret_cast<unsigned char*>(rec.data()) + 4, uint32_t(data.size()));
        rec.append(data.begin(), data.end());
        PutBE32(reinterpret_cast<unsigned char*>(offsets.data()) + 4 * i, at);
        at += uint32_t(rec.size());
        records += rec;
    }
    return header + offsets + records;
}

// The file is cut into 2048-byte blocks, and a trailing partial block is dropped.
std::vector<std::string> Blocks(const std::string& file) {
    std::vector<std::string> out;
    for (size_t at = 0; at + 2048 <= file.size(); at += 2048)
        out.push_back(file.substr(at, 2048));
    return out;
}

std::string CompressVolume(const std::string& plain, const char* password,
                           const QardoHuffmanTree* ownTree, const uint32_t* weights) {
    return CompressBlocks(Blocks(plain), password, ownTree, weights);
}

} // namespace

TEST(QardoCompressedVolume, OpensReadOnlyAndChecksThePassword) {
    kxtest::TempDir dir;
    std::string plainPath = dir.str() + "plain.vol";
    {
        OpenLog log(plainPath);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"packed " + std::to_string(i), "x"}));
    }
    std::string plain = kxtest::ReadFile(plainPath);
    uint32_t weights[256];
    // Weights run from 1 to 601 and none is zero, so every byte gets a code in the own tree.
    for (int i = 0; i < 256; ++i)
        weights[i] = 1 + uint32_t(i % 7) * 100;
    QardoHuffmanTree ownTree(weights);

    struct Case {
        const char* what;
        const QardoHuffmanTree* tree;
        const uint32_t* weights;
    };
    for (const Case& c :
         {Case{"built-in weights", nullptr, nullptr}, Case{"own weights", &ownTree, weights}}) {
        SCOPED_TRACE(c.what);
        std::string path = dir.str() + "packed.vol";
        // The same plain volume is packed twice: once with built-in weights and no header table,
        // once with the own tree whose weights go into the header.
        std::string packed = CompressVolume(plain, kJobLogPassword, c.tree, c.weights);
        kxtest::WriteFile(path, packed);
        {
            OpenLog log(path, kJobLogPassword, 0);
            // Opening with the third argument 0 is refused whatever the password.
            EXPECT_EQ(log.openStatus, QARDO_E_NOT_VOLUME); // never writable
        }
        // An empty password and a wrong one are both refused as password errors.
        for (const char* wrong : {"", "not-the-password"}) {
            OpenLog log(path, wrong, 1);
            EXPECT_EQ(log.openStatus, QARDO_E_PASSWORD) << wrong;
        }
        {
            OpenLog log(path, kJobLogPassword, 1);
            ASSERT_EQ(log.openStatus, 0);
            ASSERT_NE(log.table, nullptr);
            ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), 30u);
            for (int i = 0; i < 30; ++i)
                ASSERT_EQ(ReadTextRecord(log, uint32_t(i), 2),
                          (std::vector<std::string>{"packed " + std::to_string(i), "x"}));
            // New records are refused on a compressed volume, and the file must stay byte-for-byte
            // the same afterwards.
            EXPECT_EQ(QardoNewRecord(log.table, nullptr, log.db()), nullptr);
        }
        EXPECT_EQ(kxtest::ReadFile(path), packed);
    }
    // A record that does not decode to a block, and an offset table beyond the file.
    std::string packed = CompressVolume(plain, "", nullptr, nullptr);
    std::string path = dir.str() + "bad.vol";
    std::string bad = packed;
    bad[2048 + 4 * (plain.size() / 2048) + 3] = 0x04; // record 0 claims 1024 bytes
    kxtest::WriteFile(path, bad);
    {
        OpenLog log(path, "", 1);
        // Only a non-zero status is required, not a particular error.
        EXPECT_NE(log.openStatus, 0);
    }
    bad = packed;
    // The block count in the header is raised far past what the file's offset table can hold.
    PutBE32(reinterpret_cast<unsigned char*>(&bad[1020]), 0x10000000);
    kxtest::WriteFile(path, bad);
    OpenLog log(path, "", 1);
    EXPECT_EQ(log.openStatus, QARDO_E_NOT_VOLUME);
}

TEST(QardoCompressedVolume, AnOverlayServesTheBlocksItHolds) {
    kxtest::TempDir dir;
    std::string basePath = dir.str() + "base.vol";
    {
        OpenLog log(basePath);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"base " + std::to_string(i)}));
    }
    std::string base = kxtest::ReadFile(basePath);
    std::string newerPath = dir.str() + "newer.vol";
    kxtest::WriteFile(newerPath, base);
    {
        OpenLog log(newerPath);
        ASSERT_TRUE(log.ok());
        for (int i = 40; i < 60; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"newer " + std::to_string(i)}));
    }
    // The overlay holds the banner and every block of the newer volume that differs.
    std::vector<std::string> newer = Blocks(kxtest::ReadFile(newerPath)), changed = {newer[0]};
    for (size_t i = 1; i < newer.size(); ++i)
        if (i * 2048 >= base.size() || base.substr(i * 2048, 2048) != newer[i])
            changed.push_back(newer[i]);
    // The overlay must hold more than the banner and one block, yet not every block.
    ASSERT_GT(changed.size(), 2u);
    ASSERT_LT(changed.size(), newer.size());
    std::string overlayPath = dir.str() + "overlay.vol";
    kxtest::WriteFile(overlayPath, CompressBlocks(changed, "overlay-pass", nullptr, nullptr));

    uint16_t volume, overlay;
    ASSERT_EQ(QardoOpenVolume(basePath.c_str(), &volume), 0);
    ASSERT_EQ(QardoOpenVolume(overlayPath.c_str(), &overlay), 0);
    StateBuffer state = NewState();
    // A wrong overlay password is refused; a plain volume given as its own overlay is not a
    // compressed volume.
    EXPECT_EQ(QardoOpenDatabaseOverlay(volume, overlay, "KORVEXLOG", kJobLogPassword, "wrong-pass",
                                       0, 40, state.get()),
              QARDO_E_PASSWORD);
    EXPECT_EQ(QardoOpenDatabaseOverlay(volume, volume, "KORVEXLOG", kJobLogPassword, "", 0, 40,
                                       state.get()),
              QARDO_E_NOT_VOLUME);
    ASSERT_EQ(QardoOpenDatabaseOverlay(volume, overlay, "KORVEXLOG", kJobLogPassword,
                                       "overlay-pass", 0, 40, state.get()),
              0);
    QardoTable* table = QardoOpenTable(0, state.get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(QardoGetRecordCount(table, state.get()), 60u);
    // Records 0 to 39 come from the base volume, and 40 to 59 only from blocks the overlay holds.
    for (uint32_t i : {0u, 39u, 40u, 59u}) {
        QardoRecord* r = QardoReadRecord(i, table, state.get());
        ASSERT_NE(r, nullptr) << i;
        QardoField* f = QardoFindField(r, 0, state.get());
        // The buffer is sized from the field before its text value is copied in.
        std::string text(QardoGetFieldSize(f, state.get()), '\0');
        QardoGetFieldValue(f, QARDO_FIELD_TEXT, text.data(), state.get());
        EXPECT_EQ(text, (i < 40 ? "base " : "newer ") + std::to_string(i));
        QardoCloseRecord(r, 0, table, state.get());
    }
    // The table and database close before the two volumes they were opened from.
    QardoCloseTable(table, state.get());
    EXPECT_EQ(QardoCloseDatabase(state.get()), 0);
    QardoCloseVolume(overlay);
    QardoCloseVolume(volume);
}
