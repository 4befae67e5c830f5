#pragma once

#include "matlib/ZD_String.h"

#include <cstdint>

// One cell of the material grid's table (also the header cells): its text, whether it may be
// edited, its alignment and the preferred size and colours. Colours are 0x00BBGGRR values.
class ZUI_GridCell {
public:
    // Alignment bits of the format.
    enum Format : int32_t {
        Left = 1,
        HCenter = 2,
        Right = 4,
        Top = 8,
        VCenter = 16,
        Bottom = 32,
    };
    // Kinds: texts align left, numbers right.
    enum Kind : int32_t { Text = 1, Number = 2, Text2 = 3 };

    virtual ~ZUI_GridCell() = default;

    void SetText(const ZD_String& text) { m_text = text; }
    void SetText(long value);
    void SetText(double value, int decimals);
    const ZD_String& GetText() const { return m_text; }
    // The key is replaced only by a non-empty one.
    void SetTextAndKey(const ZD_String& text, const ZD_String& key);
    const ZD_String& GetKey() const { return m_key; }
    bool GetEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }
    void SetFormat(int32_t format) { m_format = format; }
    // The format with vertical centring always added.
    int32_t GetFormat() const { return m_format | VCenter; }
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    // Text kinds align left, numbers right; other kinds keep the format.
    void SetKind(int32_t kind);
    int32_t GetKind() const { return m_kind; }

    bool operator==(const ZUI_GridCell&) const = default;

    int32_t m_width = 80;
    int32_t m_height = -1;
    uint32_t m_background = 0xFFFFFF;
    uint32_t m_textColour = 0;
    ZD_String m_note;

private:
    ZD_String m_text;
    bool m_editable = true;
    int32_t m_format = Left;
    int32_t m_index = 0;
    ZD_String m_key;
    int32_t m_kind = Text;
};
