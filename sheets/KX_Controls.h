#pragma once

#include <string>
#include <vector>

// What a settings page sees of its window: its controls by numeric id, in the way a page reads
// and writes them. Pages hold no widgets; the page window implements this, tests may fake it.

// Kinds of control a page template creates.
enum class KX_ControlKind {
    Label,    // static text
    Edit,     // one-line edit field
    Password, // one-line edit field that masks its input
    Check,    // check box
    Button,   // push button
    Group,    // group box around other controls
    DropList, // drop-down list (combo box without an edit part)
    ListBox,  // list box with single selection
    Picture,  // a picture named by the text, drawn on a disabled button
};

// One control of a page template, in creation order; geometry in pixels of the page.
struct KX_ControlTemplate {
    int id;
    KX_ControlKind kind;
    const char* text;
    int x, y, width, height;
    bool hidden = false;
    bool disabled = false;
};

// The id of labels that nothing addresses but the translation.
inline constexpr int KX_IDC_STATIC = -1;

// What a control tells its page.
enum class KX_Notify {
    Clicked,    // button or check box clicked
    Changed,    // text of an edit field changed by the user
    SelChanged, // selection of a list or drop-down list changed by the user
    KillFocus,  // an edit field lost the focus
};

class KX_Controls {
public:
    virtual ~KX_Controls() = default;

    virtual std::string GetText(int id) const = 0;
    // Setting a text programmatically sends no Changed notification.
    virtual void SetText(int id, const std::string& text) = 0;
    // The edit field holds a number: a decimal comma typed into it is its decimal point.
    virtual void MakeNumberField(int) {}
    virtual bool GetCheck(int id) const = 0;
    virtual void SetCheck(int id, bool checked) = 0;

    // Lists and drop-down lists: -1 is no selection.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual void ResetContent(int id) = 0;
    virtual void AddString(int id, const std::string& text) = 0;
    virtual int GetCount(int id) const = 0;
    virtual std::string GetItemText(int id, int index) const = 0;

    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsEnabled(int id) const = 0;
    // Puts the focus into the control; with `selectAll` an edit field's whole text is selected.
    virtual void SetFocus(int id, bool selectAll = false) = 0;

    // Translates the page's controls from a section of the language file (texts that were keys
    // when the page was built are looked up again).
    virtual void Translate(const std::string& section) = 0;
};
