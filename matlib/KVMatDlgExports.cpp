/*
 * Implements the exported database calls on the single cursor returned by kvmat::GlobalCursor.
 * Getters copy fields of the current record into the caller's pointers. Setters change only the
 * record buffer, which KVMAT_SAVEMAT or SaveDefaultMaterial writes to the file. The calls expect
 * KVMAT_OPEN first, then GETFIRSTNAME, GETNEXTNAME or MOVETOMAT to position the cursor before
 * record data is read or set. KVMAT_GETPARAM opens, searches and closes on its own.
 */
#include "matlib/KVMatDlgExports.h"

#include "matlib/KVMatDlgState.h"
#include "matlib/KX_LangFile.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstring>

namespace {

ZD_MaterialNameFile& Cursor() {
    return kvmat::GlobalCursor();
}

// Valid indexes run from 0 to kProcessCount - 1, and any negative int16_t is rejected.
bool IsProcessIndex(int16_t i) {
    return i >= 0 && i < ZD_MaterialFile::kProcessCount;
}

// Copies at most max - 1 characters and a NUL.
void CopyOut(char* buffer, uint16_t max, const ZD_String& text) {
    // Callers check buffer for null before calling. A max of 1 copies no characters and writes
    // only the NUL at index 0.
    if (max == 0)
        return;
    // The subtraction is unsigned, so max - 1u is never negative once max is non-zero.
    size_t n = std::min<size_t>(text.GetLength(), max - 1u);
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = '\0';
}

void SetData(const ZD_String& name, const ZD_String& text, double thickness, uint32_t textColour,
             uint32_t backColour) {
    ZD_MaterialNameFile& cursor = Cursor();
    cursor.SetName(name);
    cursor.SetText(text);
    cursor.SetThickness(thickness);
    cursor.SetTextColour(textColour);
    cursor.SetBackColour(backColour);
}

void SetProcess(int16_t i, uint16_t kind, uint32_t processNo, double power, double speed,
                double frequency, uint16_t unit, uint16_t passes, int32_t airAssist,
                double corrLimit) {
    ZD_MaterialNameFile& cursor = Cursor();
    cursor.SetKind(i, kind);
    cursor.SetProcessNumber(i, processNo);
    cursor.SetPower(i, power);
    cursor.SetSpeed(i, speed);
    cursor.SetFrequency(i, frequency);
    cursor.SetUnit(i, unit);
    cursor.SetPasses(i, passes);
    // Any non-zero air-assist value is stored as 1.
    cursor.SetAirAssist(i, airAssist != 0 ? 1 : 0);
    cursor.SetCorrLimit(i, corrLimit);
}

// The built-in default material as the first record of an empty file.
bool SaveDefaultMaterial() {
    ZD_Material material = ZD_Material::CreateDefault();
    SetData(material.GetName(), material.m_text, material.GetThickness(), material.m_textColour,
            material.m_backColour);
    for (int16_t i = 0; i < ZD_Material::kProcessCount; ++i) {
        // GetProcess counts from 1 while the cursor's slots count from 0, so slot i receives
        // process i + 1.
        const ZD_Process& p = *material.GetProcess(i + 1);
        SetProcess(i, static_cast<uint16_t>(p.GetKind()),
                   static_cast<uint32_t>(p.GetProcessNumber()), p.GetPower(), p.GetVelocity(),
                   p.GetFrequency(), static_cast<uint16_t>(p.GetFrequencyUnit()), p.GetPasses(),
                   p.GetAirAssist(), p.GetCorrLimit());
    }
    // A failed write makes KVMAT_GETFIRSTNAME return 0 and leave the buffer untouched.
    return Cursor().Save();
}

} // namespace

bool& kvmat::DialogOpen() {
    // As a function-local static, the flag is initialised on its first call, so other static
    // initialisers can use it.
    static bool open = false;
    return open;
}

int16_t KVMAT_OPEN() {
    // The language may have changed since the last open.
    KX_LangFile::UseLanguageCodePage();
    ZD_MaterialNameFile& cursor = Cursor();
    // The file name is set anew before every Open.
    cursor.SetFileName(ZD_MaterialNameFile::ConfiguredFileName());
    cursor.Open();
    return cursor.IsOpen() ? 1 : 0;
}

int16_t KVMAT_CLOSE() {
    // While the material dialog runs, the close is skipped, but the call still reports 1.
    if (!kvmat::DialogOpen())
        Cursor().Close();
    return 1;
}

int16_t KVMAT_GETFIRSTNAME(char* nameBuffer, uint16_t max) {
    if (!nameBuffer)
        return 0;
    ZD_MaterialNameFile& cursor = Cursor();
    cursor.First();
    // An invalid cursor after First means there are no records, so the default material is written
    // as the first record and its name is returned.
    if (!cursor.IsValid() && !SaveDefaultMaterial())
        return 0;
    CopyOut(nameBuffer, max, cursor.GetName());
    return 1;
}

int16_t KVMAT_GETNEXTNAME(char* nameBuffer, uint16_t max) {
    if (!nameBuffer)
        return 0;
    ZD_MaterialNameFile& cursor = Cursor();
    cursor.Next();
    // After the last record, the call returns 0 without touching the buffer.
    if (!cursor.IsValid())
        return 0;
    CopyOut(nameBuffer, max, cursor.GetName());
    return 1;
}

int16_t KVMAT_MOVETOMAT(const char* material) {
    if (!material)
        return 0;
    return Cursor().FindByName(material) ? 1 : 0;
}

int16_t KVMAT_GETMATDATA(char* text, double* thickness, uint32_t* textColour, uint32_t* backColour,
                         uint16_t max) {
    if (!text || !thickness || !textColour || !backColour)
        return 0;
    ZD_MaterialNameFile& cursor = Cursor();
    // The fields are copied even when the cursor is invalid; only the return value tells whether
    // they belong to a record.
    CopyOut(text, max, cursor.GetText());
    *thickness = cursor.GetThickness();
    *textColour = cursor.GetTextColour();
    *backColour = cursor.GetBackColour();
    return cursor.IsValid() ? 1 : 0;
}

int16_t KVMAT_SETMATDATA(const char* material, const char* text, double thickness,
                         uint32_t textColour, uint32_t backColour) {
    if (!material || !text)
        return 0;
    // The C strings are converted to ZD_String for SetData.
    SetData(material, text, thickness, textColour, backColour);
    return Cursor().IsValid() ? 1 : 0;
}

int16_t KVMAT_GETMATPROC(int16_t i, uint16_t* kind, uint32_t* processNo, double* power,
                         double* speed, double* frequency, uint16_t* unit, uint16_t* passes,
                         uint32_t* airAssist, double* corrLimit) {
    // All nine pointers are checked before any of them is written, so a single null leaves every
    // output unchanged.
    if (!IsProcessIndex(i) || !kind || !processNo || !power || !speed || !frequency || !unit ||
        !passes || !airAssist || !corrLimit)
        return 0;
    ZD_MaterialNameFile& cursor = Cursor();
    *kind = cursor.GetKind(i);
    *processNo = cursor.GetProcessNumber(i);
    *power = cursor.GetPower(i);
    *speed = cursor.GetSpeed(i);
    *frequency = cursor.GetFrequency(i);
    *unit = cursor.GetUnit(i);
    *passes = cursor.GetPasses(i);
    *airAssist = cursor.GetAirAssist(i);
    *corrLimit = cursor.GetCorrLimit(i);
    return cursor.IsValid() ? 1 : 0;
}

int16_t KVMAT_SETMATPROC(int16_t i, uint16_t kind, uint32_t processNo, double power, double speed,
                         double frequency, uint16_t unit, uint16_t passes, int32_t airAssist,
                         double corrLimit) {
    if (!IsProcessIndex(i))
        return 0;
    SetProcess(i, kind, processNo, power, speed, frequency, unit, passes, airAssist, corrLimit);
    return Cursor().IsValid() ? 1 : 0;
}

int16_t KVMAT_ADDNEWMAT() {
    ZD_MaterialNameFile& cursor = Cursor();
    cursor.Append();
    return cursor.IsValid() ? 1 : 0;
}

int16_t KVMAT_SAVEMAT() {
    return Cursor().Save() ? 1 : 0;
}

int16_t KVMAT_GETPARAM(const char* material, double* engraveSpeed, double* engravePower,
                       double* cutSpeed, double* cutPower) {
    // Only a null or empty name shows a message box; null output pointers return 0 silently.
    if (!material || !*material) {
        platform::MessageBox("<KVMAT_GETPARAM> Non valid Material", "",
                             platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    }
    if (!engraveSpeed || !engravePower || !cutSpeed || !cutPower)
        return 0;
    ZD_MaterialNameFile& cursor = Cursor();
    // Open is called without setting a file name, so it uses whatever name the cursor already
    // holds.
    cursor.Open();
    bool found = cursor.FindByName(material);
    if (found) {
        *engraveSpeed = cursor.GetSpeed(0);
        *engravePower = cursor.GetPower(0);
        *cutSpeed = cursor.GetSpeed(1);
        *cutPower = cursor.GetPower(1);
    }
    // The close goes straight to the cursor, not through KVMAT_CLOSE, so the dialog-open flag is
    // not consulted.
    cursor.Close();
    return found ? 1 : 0;
}

int32_t DLLINITIALISE(int32_t address, int32_t counter) {
    // The address is printed as unsigned hex, so -1 prints ffffffff.
    std::printf("Address (hex): %x\n", static_cast<unsigned>(address));
    std::printf("Counter (dec): %d\n", counter);
    std::fflush(stdout);
    return counter;
}
