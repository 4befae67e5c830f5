// The bridge's frame reader on any byte stream from a local peer. Where the stream is cut into
// reads changes nothing; every frame taken encodes back to exactly the bytes it was read from;
// once malformed the reader takes nothing more.
#include "FuzzTarget.h"

#include "matrelay/MR_Wire.h"

#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<mr_wire::Frame> frames;
    mr_wire::FrameReader::Status last = mr_wire::FrameReader::Status::NeedMore;
    bool operator==(const Outcome&) const = default;
};

// Feeds the bytes in reads of `step` bytes (0: all at once), taking frames after each read.
Outcome Read(const std::string& bytes, size_t step) {
    Outcome outcome;
    mr_wire::FrameReader reader;
    size_t at = 0;
    do {
        const size_t n = step == 0 ? bytes.size() : std::min(step, bytes.size() - at);
        reader.Append(bytes.data() + at, n);
        at += n;
        mr_wire::Frame frame;
        while ((outcome.last = reader.Next(frame)) == mr_wire::FrameReader::Status::Ready)
            outcome.frames.push_back(frame);
        if (outcome.last == mr_wire::FrameReader::Status::Malformed) {
            // Malformed stays malformed, whatever comes after.
            reader.Append("\x00\x09\x03\x00\x00\x00\x00\x00\x00\x00\x01", 11);
            KX_FUZZ_CHECK(reader.Next(frame) == mr_wire::FrameReader::Status::Malformed);
            break;
        }
    } while (at < bytes.size());
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t step = data[0] % 7 + 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = Read(bytes, 0);
    KX_FUZZ_CHECK(Read(bytes, step) == whole);
    std::string encoded;
    for (const mr_wire::Frame& frame : whole.frames)
        encoded += mr_wire::Encode(frame);
    KX_FUZZ_CHECK(bytes.compare(0, encoded.size(), encoded) == 0);
    if (whole.last == mr_wire::FrameReader::Status::NeedMore) {
        mr_wire::FrameReader rest;
        rest.Append(bytes.data() + encoded.size(), bytes.size() - encoded.size());
        KX_FUZZ_CHECK(rest.Pending() == bytes.size() - encoded.size());
    }
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    using namespace mr_wire;
    const std::string request = Encode(Request{kMsgFirstNameAndCount, 7, -1});
    const std::string select = Encode(Select{kCommandMaterial, kComboMaterials, "Acryl \xE4"});
    const std::string done = Encode(Done{-42});
    const std::string close = Encode(Request{kMsgClose, 0, 0});
    return {std::string(1, '\0') + request + select + done,
            std::string(1, '\3') + request + close + request.substr(0, 5),
            std::string(1, '\5') + Encode(Select{1, 2, std::string(2000, 'x')}) + done,
            std::string(1, '\1') + "\x00\x00\x01", std::string(1, '\2') + "\x04\x01\x04\x00\x00"};
}
