#pragma once

#include "foundationui/KX_ControlDescriptor.h"
#include "link/KX_ProtocolType.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPlatteDoc;
class CPlatteView;
class QToolBar;

// What the bars read of the running program; each hook may be empty (then: no plate, no view,
// millimetres, not connected, protocol type unknown, the key as text).
struct KX_BarContext {
    std::function<CPlatteDoc*()> activeDoc;
    std::function<CPlatteView*()> activeView;
    std::function<bool()> isInch;
    std::function<bool()> isConnected;
    std::function<KX_ProtocolType()> protocolType;
    std::function<std::string(const std::string& section, const std::string& key)> text;
    // The catalogue's lenses (focal lengths in inches), [UserSetup] LensIndex, and the choice of
    // a lens by its position.
    std::function<std::vector<double>()> lensFocalInches;
    std::function<int()> lensIndex;
    std::function<void(int position)> selectLens;

    CPlatteDoc* Doc() const { return activeDoc ? activeDoc() : nullptr; }
    CPlatteView* View() const { return activeView ? activeView() : nullptr; }
    bool Inch() const { return isInch && isInch(); }
    std::string Text(const std::string& section, const std::string& key) const {
        return text ? text(section, key) : key;
    }
};

// The controls a tool bar embeds at the places of its separators: static texts and lamps, edit
// fields, pictures, combo and list boxes. It keeps a copy of each control's descriptor, creates
// the controls in the bar (the bar owns the widgets), moves values between the controls and
// the program through the two virtual hooks, and moves the focus between the editable ones.
// A control that cannot be placed (no separator at its index) ends the creation there.
class KX_ControlHost {
public:
    enum Kind : int16_t { Static = 0, Edit = 1, Bitmap = 2, Combo = 3, List = 4, ComboEx = 5 };
    // Value types with a meaning for the host: what an edit takes, and how statics show.
    static constexpr int16_t kText = KX_ControlDescriptor::kAnyText;
    static constexpr int16_t kDigitsOnly = KX_ControlDescriptor::kDigitsOnly;
    static constexpr int16_t kDecimal = KX_ControlDescriptor::kDecimal;
    static constexpr int16_t kLampImage = 8;
    static constexpr int16_t kDropDown = 9;
    static constexpr int16_t kDropDownList = 10;
    static constexpr int kTextLimit = 50;
    static constexpr int kFontPixels = 14;
    // The widest length a position field shows: four places before the point cover every
    // working area in millimetres, and the head may stand left of the offsets.
    static constexpr const char* kWidestLength = "-8888.88";

    explicit KX_ControlHost(QToolBar* owner = nullptr) : m_owner(owner) {}
    virtual ~KX_ControlHost() = default;
    KX_ControlHost(const KX_ControlHost&) = delete;
    KX_ControlHost& operator=(const KX_ControlHost&) = delete;

    void SetOwner(QToolBar* owner) { m_owner = owner; }
    QToolBar* GetOwner() const { return m_owner; }
    void AddControl(int32_t controlId, int16_t kind, int16_t valueType, int buttonIndex,
                    QSize size);
    // Creates the controls; the number created.
    int CreateControls();
    // Takes every changed, valid entry into its descriptor and reports it with OnControlChanged.
    void ApplyControls();
    // Asks every descriptor's value with UpdateControl and shows it where it differs.
    void UpdateControls();
    int GetCount() const { return static_cast<int>(m_controls.size()); }
    // 1-based.
    KX_ControlDescriptor& GetDescriptor(int position) {
        return m_controls[static_cast<size_t>(position - 1)].descriptor;
    }
    KX_ControlDescriptor* FindDescriptor(int32_t controlId);
    QWidget* GetControl(int32_t controlId) const;
    // Focus to the next (or previous) edit, combo or list box; false at the end (no wrap).
    bool MoveFocus(int position, bool backwards);
    bool MoveFocusFrom(int32_t controlId, bool backwards);
    // Widens a created edit field, never narrows it, so that `widest` shows whole in its font.
    void FitEditTo(int32_t controlId, const QString& widest);

protected:
    virtual void OnControlChanged(KX_ControlDescriptor& descriptor) = 0;
    virtual void UpdateControl(KX_ControlDescriptor& descriptor) = 0;

private:
    struct Control {
        KX_ControlDescriptor descriptor;
        int16_t kind = Static;
        int buttonIndex = 0;
        QSize size;
    };
    std::vector<Control> m_controls;
    QToolBar* m_owner = nullptr;
    QFont m_font;
};
