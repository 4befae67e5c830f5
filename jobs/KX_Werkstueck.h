/*
 * Declares the archived settings of one job and an array that owns such settings. KX_Werkstueck
 * keeps its size both in millimetres and in pixels. The pixels follow from the millimetres and
 * ResIndex whenever SetWidthMM or SetHeightMM runs, so ResIndex must be set before them; SetSizePx
 * writes pixels alone. Flags are held as integers and exposed as bool. Only some fields go through
 * Serialize; the others keep their current values across a read.
 */
#pragma once

#include "platform/Archive.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How one job is to be worked: process, resolution, size, stamp shoulder, automatic cut line
// and the flags the print driver set in the job file's header.
class KX_Werkstueck : public platform::CObject {
    DECLARE_SERIAL(KX_Werkstueck)

public:
    // The layout Serialize writes. Reading accepts any version: one above 2 is read with version
    // 2's layout, and one below 1 reads no field past the version.
    static constexpr int32_t kVersion = 2;

    // SetProcess takes an int16 while the member is an int32, and the archive stores the value in
    // 16 bits.
    enum Process : int32_t { Stamp = 0, Standard = 1, Relief = 2, Layer = 3 };
    // Held in m_cutLineKind, which Serialize neither writes nor reads.
    enum CutLineKind : int16_t { CutNone = 0, CutRectangle = 1, CutCircle = 2, CutOptimized = 3 };

    KX_Werkstueck() = default;
    KX_Werkstueck(const KX_Werkstueck&) = default;
    KX_Werkstueck& operator=(const KX_Werkstueck&) = default;
    ~KX_Werkstueck() override = default;

    // Version 2; reads versions 0 to 2. A damaged archive throws and changes nothing.
    void Serialize(platform::CArchive& ar) override;

    // The size in millimetres and, from it and ResIndex (set first), in pixels.
    void SetWidthMM(float w);
    void SetHeightMM(float h);
    float GetWidthMM() const { return m_widthMm; }
    float GetHeightMM() const { return m_heightMm; }
    int32_t GetWidthPx() const { return m_widthPx; }
    int32_t GetHeightPx() const { return m_heightPx; }
    // Sets pixels without touching millimetres, so the two can disagree until the next SetWidthMM
    // or SetHeightMM.
    void SetSizePx(int32_t width, int32_t height) {
        m_widthPx = width;
        m_heightPx = height;
    }
    // Width and height in micrometres, truncated.
    int32_t GetWidthUm() const { return static_cast<int32_t>(m_widthMm * 1000); }
    int32_t GetHeightUm() const { return static_cast<int32_t>(m_heightMm * 1000); }

    int32_t GetVersion() const { return m_version; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool GetUseRotary() const { return m_useRotary != 0; }
    void SetUseRotary(bool use) { m_useRotary = use; }
    float GetRotaryValue() const { return m_rotaryValue; }
    void SetRotaryValue(float value) { m_rotaryValue = value; }
    bool IsCircle() const { return m_isCircle != 0; }
    void SetCircle(bool circle) { m_isCircle = circle; }
    float GetResIndex() const { return m_resIndex; }
    void SetResIndex(float resIndex) { m_resIndex = resIndex; }
    int32_t GetProcess() const { return m_process; }
    void SetProcess(int16_t process) { m_process = process; }
    int32_t GetFlanke() const { return m_flanke; }
    void SetFlanke(int16_t flanke) { m_flanke = flanke; }
    bool GetAutoCut() const { return m_autoCut != 0; }
    void SetAutoCut(bool autoCut) { m_autoCut = autoCut; }
    int16_t GetCutLineKind() const { return m_cutLineKind; }
    void SetCutLineKind(int16_t kind) { m_cutLineKind = kind; }
    bool GetDoRaster() const { return m_doRaster != 0; }
    void SetDoRaster(bool doRaster) { m_doRaster = doRaster; }
    int32_t GetCutFreq() const { return m_cutFreq; }
    void SetCutFreq(int32_t cutFreq) { m_cutFreq = cutFreq; }
    int32_t GetEngraveMode() const { return m_engraveMode; }
    void SetEngraveMode(int16_t mode) { m_engraveMode = mode; }
    int32_t GetLayerCount() const { return m_layerCount; }
    float GetLayerStep() const { return m_layerStep; }
    void SetLayers(int32_t count, float step) {
        m_layerCount = count;
        m_layerStep = step;
    }
    bool IsAutoPosition() const { return m_autoPosition != 0; }
    void SetAutoPosition(bool on) { m_autoPosition = on; }
    bool IsQuickPrint() const { return m_quickPrint != 0; }
    void SetQuickPrint(bool on) { m_quickPrint = on; }
    uint16_t GetReserved() const { return m_reserved; }
    void SetReserved(uint16_t value) { m_reserved = value; }

private:
    // Overwritten by a read with the archive's version; storing ignores it and writes kVersion.
    int32_t m_version = kVersion;
    std::string m_name;
    int32_t m_useRotary = 0;
    float m_rotaryValue = 0;
    int32_t m_isCircle = 0;
    int32_t m_widthPx = 0;
    int32_t m_heightPx = 0;
    float m_widthMm = 0;
    float m_heightMm = 0;
    float m_resIndex = -1.0f; // -1: not set
    int32_t m_process = Standard;
    int32_t m_flanke = 0;
    // Automatic cut, raster and a cut frequency of 1 are on by default.
    int32_t m_autoCut = 1;
    int16_t m_cutLineKind = CutNone;
    int32_t m_doRaster = 1;
    int32_t m_cutFreq = 1;
    int32_t m_engraveMode = 0;
    int32_t m_layerCount = 0;
    float m_layerStep = 0;
    uint8_t m_autoPosition = 0;
    uint8_t m_quickPrint = 0;
    uint16_t m_reserved = 0;
};

// An owning array of workpiece settings; its archive form is that of an object array.
class KX_WerkstueckArray : public platform::CObject {
    DECLARE_SERIAL(KX_WerkstueckArray)

public:
    KX_WerkstueckArray() = default;
    ~KX_WerkstueckArray() override = default;

    void Serialize(platform::CArchive& ar) override;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    // No bounds check is made, so the caller keeps 0 <= i < GetSize. The pointer stays owned by
    // the array and dangles after RemoveAll or a read.
    KX_Werkstueck* GetAt(int i) const { return m_items[static_cast<size_t>(i)].get(); }
    int Add(std::unique_ptr<KX_Werkstueck> item);
    // Deletes every element, then empties the array.
    void RemoveAll() { m_items.clear(); }

private:
    // Each element is owned through its unique_ptr, so removing it deletes it.
    std::vector<std::unique_ptr<KX_Werkstueck>> m_items;
};
