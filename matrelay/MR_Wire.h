#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

// The wire form between the print driver and the bridge, defined here once (README.md, "The
// print driver bridge", describes it for the driver's side).
//
// A stream of frames over the local socket "MATRELAY". Every integer is big-endian.
//
//   frame   = length:u16  kind:u8  body        length counts kind and body, 1 to kMaxFrameLength
//   Request (client -> bridge)  kind 1: message:u32  wParam:u64  lParam:i64
//   Select  (bridge -> client)  kind 2: command:u16  comboBox:u16  text (the rest of the frame)
//   Done    (bridge -> client)  kind 3: result:i64
//
// The bridge serves one request at a time. While it serves a request it may send Select frames
// to the client that asked (what a dialog's choice does to the driver's own dialog: command with
// lParam 1, CB_SELECTSTRING of the text on the combo box, command with lParam 0), and it always
// ends the request with one Done frame. Texts are bytes in the material file's code page, without
// a NUL. A frame of a kind the receiver does not take, a length outside its kind's or a length
// of 0 or above the limit is malformed: the receiver closes the connection.
namespace mr_wire {

enum class FrameKind : uint8_t { Request = 1, Select = 2, Done = 3 };

// The messages of the print driver.
enum Message : uint32_t {
    kMsgActivate = 0x0006,
    kMsgClose = 0x0010, // ends the bridge after its Done frame
    kMsgCommand = 0x0111,
    kMsgMaterialDialog = 0x501,
    kMsgSizeDialog = 0x502,
    kMsgOpenDatabase = 0x503,
    kMsgFirstNameAndCount = 0x504,
    kMsgNameByIndex = 0x505,
    kMsgCloseDatabase = 0x506,
    kMsgLaserParameters = 0x507,
};

// Commands and combo boxes of the driver's dialog that a Select frame names.
enum DriverControl : uint16_t {
    kComboSizeTemplates = 15017,
    kComboMaterials = 15018,
    kCommandSizeTemplate = 15124,
    kCommandMaterial = 15125,
};

constexpr size_t kLengthSize = 2;
constexpr size_t kMaxFrameLength = 1024;
constexpr size_t kRequestLength = 1 + 4 + 8 + 8;
constexpr size_t kSelectHeaderLength = 1 + 2 + 2;
constexpr size_t kDoneLength = 1 + 8;
constexpr size_t kMaxSelectText = kMaxFrameLength - kSelectHeaderLength;

struct Request {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool operator==(const Request&) const = default;
};

struct Select {
    uint16_t command = 0;
    uint16_t comboBox = 0;
    std::string text;
    bool operator==(const Select&) const = default;
};

struct Done {
    int64_t result = 0;
    bool operator==(const Done&) const = default;
};

using Frame = std::variant<Request, Select, Done>;

// The bytes of one frame, length field included. A Select text longer than kMaxSelectText is
// cut there.
std::string Encode(const Frame& frame);

// Splits a received byte stream into frames. Once a malformed frame is seen the reader stays
// malformed and yields nothing more.
class FrameReader {
public:
    enum class Status { NeedMore, Ready, Malformed };

    void Append(const char* data, size_t size);
    // The next whole frame into `frame` (Ready), or why there is none.
    Status Next(Frame& frame);
    // Bytes received that do not yet make a whole frame.
    size_t Pending() const { return m_buffer.size() - m_start; }

private:
    std::string m_buffer;
    size_t m_start = 0;
    bool m_malformed = false;
};

} // namespace mr_wire
