/*
 * Carries out each driver request against the loaded library. Serve dispatches by message; each
 * handler looks up the export it needs by name and, when that is missing, does nothing and returns
 * kDone. Dialog requests need the driver's window id from the ini file, call the library's dialog
 * with a zeroed text buffer and pass a non-empty choice to the sink. Name and parameter requests
 * write their results as keys of the driver's ini file and return kWriteFailed when any key could
 * not be written. Both name requests call open, first, next as needed, then close, in that order.
 */
#include "matrelay/MR_Relay.h"

#include "matrelay/MR_MaterialLibrary.h"
#include "matrelay/MR_ValueFormat.h"
#include "platform/Profile.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Library = MR_MaterialLibrary;

// The text buffer of every request, zeroed before use, and the length the library may fill.
constexpr size_t kTextBuffer = 512;
// The library is told 256 bytes while the zeroed buffer holds 512, so Text finds a terminator even
// when the library fills all 256.
constexpr uint16_t kTextMax = 256;
// ReqMaterial is read into this many bytes.
constexpr unsigned kRequestedNameBuffer = 255;

struct TextBuffer {
    char bytes[kTextBuffer] = {};
    // strnlen stops at the buffer's end, so even a buffer without a zero gives at most 512
    // characters.
    std::string Text() const { return std::string(bytes, strnlen(bytes, kTextBuffer)); }
    bool Empty() const { return bytes[0] == '\0'; }
};

// The driver's dialog window, a decimal native window id; 0 when missing or no number.
uintptr_t DriverWindow() {
    const std::string value =
        platform::GetProfileString(MR_Relay::kSection, "PrnWindow", "", MR_Relay::kDriverIni);
    uint64_t id = 0;
    // from_chars takes leading digits only: an empty value, a sign or leading text gives an error
    // and so 0, while trailing text is ignored, so "123x" gives 123.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
    if (error != std::errc() || id > UINTPTR_MAX)
        return 0;
    return uintptr_t(id);
}

// The library's walk over the material names; incomplete when one of its functions is missing.
struct NameWalk {
    Library::OpenFn open = nullptr;
    Library::NameFn first = nullptr;
    Library::NameFn next = nullptr;
    Library::CloseFn close = nullptr;
    // All four exports must be found; a library with only some of them gives no walk at all.
    bool Complete() const { return open && first && next && close; }
};

NameWalk FindNameWalk(const Library& library) {
    return {library.Find<Library::OpenFn>("KVMAT_OPEN"),
            library.Find<Library::NameFn>("KVMAT_GETFIRSTNAME"),
            library.Find<Library::NameFn>("KVMAT_GETNEXTNAME"),
            library.Find<Library::CloseFn>("KVMAT_CLOSE")};
}

bool WriteKey(const char* key, const std::string& value) {
    if (platform::WritePrivateProfileString(MR_Relay::kSection, key, value.c_str(),
                                            MR_Relay::kDriverIni))
        return true;
    std::fprintf(stderr, "matrelay: cannot write [%s] %s of %s\n", MR_Relay::kSection, key,
                 MR_Relay::kDriverIni);
    return false;
}

} // namespace

int64_t MR_Relay::Serve(const mr_wire::Request& request, const SelectSink& select) {
    switch (request.message) {
    case mr_wire::kMsgMaterialDialog:
        return MaterialDialog(select);
    case mr_wire::kMsgSizeDialog:
        return SizeDialog(select);
    case mr_wire::kMsgOpenDatabase:
        return OpenDatabase();
    case mr_wire::kMsgFirstNameAndCount:
        return FirstNameAndCount();
    case mr_wire::kMsgNameByIndex:
        // wParam is cut to 16 bits, so 65537 becomes index 1.
        return NameByIndex(uint16_t(request.wParam));
    case mr_wire::kMsgCloseDatabase:
        return CloseDatabase();
    case mr_wire::kMsgLaserParameters:
        return LaserParameters();
    default:
        return kDone;
    }
}

int64_t MR_Relay::MaterialDialog(const SelectSink& select) {
    const uintptr_t window = DriverWindow();
    // Without the driver's window id the dialog is not shown at all.
    if (window == 0)
        return kDone;
    const auto dialog = m_library.Find<Library::MaterialDialogFn>("KVMATDIALOG");
    if (!dialog)
        return kDone;
    TextBuffer text;
    const int32_t result = dialog(text.bytes, kTextMax, window);
    // A zero result or an empty name sends no Select; the request still ends with kDone.
    if (result != 0 && !text.Empty() && select)
        select({mr_wire::kCommandMaterial, mr_wire::kComboMaterials, text.Text()});
    return kDone;
}

int64_t MR_Relay::SizeDialog(const SelectSink& select) {
    const uintptr_t window = DriverWindow();
    if (window == 0)
        return kDone;
    const auto dialog = m_library.Find<Library::SizeDialogFn>("KVSIZEDIALOG");
    if (!dialog)
        return kDone;
    TextBuffer text;
    double width = 0.0;
    double height = 0.0;
    const int32_t result = dialog(text.bytes, &width, &height, int16_t(kTextMax), window);
    if (result != 0 && !text.Empty() && select)
        select({mr_wire::kCommandSizeTemplate, mr_wire::kComboSizeTemplates, text.Text()});
    return kDone;
}

int64_t MR_Relay::OpenDatabase() {
    if (const auto open = m_library.Find<Library::OpenFn>("KVMAT_OPEN"))
        open();
    return kDone;
}

int64_t MR_Relay::CloseDatabase() {
    if (const auto close = m_library.Find<Library::CloseFn>("KVMAT_CLOSE"))
        close();
    return kDone;
}

int64_t MR_Relay::FirstNameAndCount() {
    const NameWalk walk = FindNameWalk(m_library);
    if (!walk.Complete())
        return kDone;
    // Stays true when no names exist, so an empty library writes no key and still returns kDone.
    bool written = true;
    walk.open();
    TextBuffer text;
    walk.first(text.bytes, kTextMax);
    if (!text.Empty()) {
        written = WriteKey("MaterialName", text.Text());
        // The highest 0-based index. The driver reads the number alone (a line feed after it
        // would not survive in an ini value).
        int count = 0;
        // The first name is already read, so count is the number of further names: with A, B and
        // C, next succeeds twice, giving 2, the highest index.
        while (walk.next(text.bytes, kTextMax) != 0)
            ++count;
        // The call comes before && written so the count is written even when the name failed.
        written = WriteKey("MaterialCount", std::to_string(count)) && written;
    }
    walk.close();
    return written ? kDone : kWriteFailed;
}

int64_t MR_Relay::NameByIndex(uint16_t index) {
    const NameWalk walk = FindNameWalk(m_library);
    if (!walk.Complete())
        return kDone;
    bool written = true;
    walk.open();
    TextBuffer text;
    walk.first(text.bytes, kTextMax);
    // The count FirstNameAndCount wrote; without that key it is 0, which lets only index 0
    // through.
    const auto count =
        int16_t(platform::GetPrivateProfileInt(kSection, "MaterialCount", 0, kDriverIni));
    // Index 0 keeps the first name; index n calls next n times, so index 2 over A, B, C gives C.
    if (!text.Empty() && int(index) <= int(count)) {
        // Past the end the text keeps the last name received.
        for (uint16_t i = 0; i < index; ++i)
            if (walk.next(text.bytes, kTextMax) == 0)
                break;
        // A next that failed may have left the buffer empty, in which case no key is written.
        if (!text.Empty())
            written = WriteKey("MaterialName", text.Text());
    }
    walk.close();
    return written ? kDone : kWriteFailed;
}

int64_t MR_Relay::LaserParameters() {
    const auto param = m_library.Find<Library::ParamFn>("KVMAT_GETPARAM");
    if (!param)
        return kDone;
    char name[kRequestedNameBuffer] = {};
    // ReqMaterial is read into 255 zeroed bytes, so a longer name is cut.
    platform::GetPrivateProfileString(kSection, "ReqMaterial", "", name, sizeof name, kDriverIni);
    double engraveSpeed = 0.0;
    double engravePower = 0.0;
    double cutSpeed = 0.0;
    double cutPower = 0.0;
    // An unknown material leaves the zeros; the driver gets them all the same.
    param(name, &engraveSpeed, &engravePower, &cutSpeed, &cutPower);
    // Each key is written even when an earlier one failed; written stays false once any write
    // fails.
    bool written = WriteKey("GraveSpeed", MR_FormatValue(engraveSpeed));
    written = WriteKey("CutSpeed", MR_FormatValue(cutSpeed)) && written;
    written = WriteKey("GravePower", MR_FormatValue(engravePower)) && written;
    written = WriteKey("CutPower", MR_FormatValue(cutPower)) && written;
    return written ? kDone : kWriteFailed;
}
