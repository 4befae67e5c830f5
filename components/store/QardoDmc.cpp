/*
 * Codes records bit by bit. A Model predicts whether the next bit is zero, Mid splits the 24-bit
 * range [low, high) in that proportion, and Shift drops each settled top byte. Encoder and decoder
 * both reset the model before each record and update it with each bit, so they make the same
 * predictions. One heap model is shared by every call until QardoDmcFreeModel deletes it.
 */
#include "components/store/QardoDmc.h"

#include <new>

namespace {

constexpr uint32_t kGroups = 256;
constexpr uint32_t kGroupNodes = 255;
constexpr uint32_t kBaseNodes = kGroups * kGroupNodes;
constexpr uint32_t kCloneBytes = 32768;
constexpr uint32_t kNodeBytes = 24;
constexpr uint32_t kCloneNodes = kCloneBytes / kNodeBytes;
constexpr uint32_t kCloneLimit = kCloneNodes - 20;

// A state of the Markov graph: counts of each bit seen here and the node each bit leads to.
struct Node {
    double count[2];
    uint32_t next[2];
};

class Model {
public:
    // Builds 256 groups of 255 nodes, each a binary tree over the first seven bits of a byte. The
    // eighth bit after seven-bit prefix p leads to group p on a one and group p+128 on a zero, so
    // each byte value starts its own group: 0x01 leads to group 0, 0x00 to group 128.
    void Reset() {
        const double initial = double(0.2f);
        for (uint32_t j = 0; j < kGroups; ++j) {
            Node* g = m_nodes + j * kGroupNodes;
            for (uint32_t i = 0; i < kGroupNodes; ++i) {
                g[i].count[0] = g[i].count[1] = initial;
                if (i < 127) {
                    g[i].next[0] = j * kGroupNodes + 2 * i + 1;
                    g[i].next[1] = j * kGroupNodes + 2 * i + 2;
                } else {
                    g[i].next[0] = (i + 1) * kGroupNodes;
                    g[i].next[1] = (i - 127) * kGroupNodes;
                }
            }
        }
        m_current = 0;
        m_clones = 0;
    }

    double Predict() const {
        const Node& n = m_nodes[m_current];
        // Probability that the next bit is zero.
        return n.count[0] / (n.count[0] + n.count[1]);
    }

    void Update(int bit) {
        Node& cur = m_nodes[m_current];
        uint32_t nextIndex = cur.next[bit];
        Node& next = m_nodes[nextIndex];
        double sum = next.count[0] + next.count[1];
        // Clones the successor when this edge is busy and the successor has at least 2 more counts
        // than this edge brings. The clone takes the fraction r of the successor's counts, the
        // successor keeps the rest, and only this edge is redirected.
        if (cur.count[bit] >= 2.0 && sum >= 2.0 + cur.count[bit] && m_clones < kCloneNodes) {
            double r = cur.count[bit] / sum;
            uint32_t cloneIndex = kBaseNodes + m_clones++;
            Node& clone = m_nodes[cloneIndex];
            for (int b = 0; b < 2; ++b) {
                clone.count[b] = next.count[b] * r;
                next.count[b] -= clone.count[b];
                clone.next[b] = next.next[b];
            }
            cur.next[bit] = cloneIndex;
        }
        cur.count[bit] += 1.0;
        m_current = cur.next[bit];
        // With 1,365 clone slots, a reset at 1,346 clones keeps every clone index inside the
        // array.
        if (m_clones > kCloneLimit)
            Reset();
    }

private:
    Node m_nodes[kBaseNodes + kCloneNodes];
    uint32_t m_current = 0;
    uint32_t m_clones = 0;
};

Model* g_model = nullptr;

Model* TheModel() {
    if (!g_model)
        g_model = new (std::nothrow) Model;
    return g_model;
}

uint32_t Mid(uint32_t low, uint32_t high, double p) {
    // Mid stays strictly between low and high - 1, so both bits keep a non-empty range; zero gets
    // [low, mid), about p of it.
    uint32_t mid = low + uint32_t(double(high - low - 1) * p);
    if (mid == low)
        ++mid;
    if (mid == high - 1)
        --mid;
    return mid;
}

// One renormalisation step shared by coder and decoder.
void Shift(uint32_t& low, uint32_t& high) {
    // Drops the top byte already sent or read. When high wraps (low 0x12FFF0 and high 0x130000
    // become 0xFFF000 and 0), high becomes the full 0x1000000.
    low = (low % 65536) * 256;
    high = (high % 65536) * 256;
    if (high <= low)
        high = 0x1000000;
}

} // namespace

int32_t QardoDmcEncode(unsigned char* destination, uint32_t capacity, const unsigned char* source,
                       uint32_t length) {
    Model* model = TheModel();
    if (!model)
        return -1;
    model->Reset();
    uint32_t low = 0, high = 0x1000000, out = 0, outAtCheck = 0;
    for (uint32_t i = 0; i < length; ++i) {
        for (int k = 7; k >= 0; --k) {
            int bit = (source[i] >> k) & 1;
            uint32_t mid = Mid(low, high, model->Predict());
            (bit ? low : high) = mid;
            // Once the range is narrower than 256, the top byte of low is written and the range
            // shifted up one byte.
            while (high - low < 256) {
                if (bit)
                    --high;
                if (out >= capacity)
                    return -1;
                destination[out++] = static_cast<unsigned char>(low >> 16);
                Shift(low, high);
            }
            model->Update(bit);
        }
        // Every 256 source bytes, output that grew by more than 256 bytes since the last check
        // restarts the model.
        if ((i + 1) % 256 == 0) {
            if (out - outAtCheck > 256)
                model->Reset();
            outAtCheck = out;
        }
    }
    if (out + 3 > capacity)
        return -1;
    // The 3-byte end mark is high - 1, which the decoder tests before each byte.
    uint32_t end = high - 1;
    destination[out++] = static_cast<unsigned char>(end >> 16);
    destination[out++] = static_cast<unsigned char>(end >> 8);
    destination[out++] = static_cast<unsigned char>(end);
    return int32_t(out);
}

int32_t QardoDmcDecode(unsigned char* destination, uint32_t length, const unsigned char* source,
                       uint32_t sourceLength) {
    if (sourceLength < 3)
        return -1;
    uint32_t value = (uint32_t(source[0]) << 16) | (uint32_t(source[1]) << 8) | source[2];
    uint32_t in = 3, low = 0, high = 0x1000000;
    // The end mark is high - 1; an empty record needs no model.
    if (value == high - 1)
        return 0;
    Model* model = TheModel();
    if (!model)
        return -1;
    model->Reset();
    uint32_t inAtCheck = in;
    for (uint32_t i = 0; i < length; ++i) {
        if (value == high - 1)
            return int32_t(i);
        int byte = 0;
        for (int k = 0; k < 8; ++k) {
            uint32_t mid = Mid(low, high, model->Predict());
            // A value at or above mid is a one, matching the encoder's choice of [mid, high) for a
            // one.
            int bit = value >= mid;
            (bit ? low : high) = mid;
            while (high - low < 256) {
                if (bit)
                    --high;
                if (in >= sourceLength)
                    return -1;
                Shift(low, high);
                value = (value % 65536) * 256 + source[in++];
            }
            model->Update(bit);
            byte = (byte << 1) | bit;
        }
        destination[i] = static_cast<unsigned char>(byte);
        if ((i + 1) % 256 == 0) {
            // Mirrors the encoder's reset test, counted on bytes read.
            if (in - inAtCheck > 256)
                model->Reset();
            inAtCheck = in;
        }
    }
    return int32_t(length);
}

void QardoDmcFreeModel() {
    delete g_model;
    g_model = nullptr;
}

bool QardoDmcModelBuilt() {
    return g_model != nullptr;
}
