#pragma once

#include "foundationui/KX_ControlDescriptor.h"
#include "shell/KX_ParamBarModel.h"

#include <QToolBar>

#include <cstdint>
#include <functional>
#include <vector>

class CPlatteDoc;
class KX_Catalogue;
class KX_Trans;
class ZD_Material;

// Toolbar 21058: the material of the active plate (an editable, sorted list of the catalogue's
// names) and seven numbers of it, the thickness and, for the engraving and the cutting process,
// power, speed and frequency or PPI. The fields take the places of the bar's separators; the
// logic lies in KX_ParamBarModel. A value is committed when its field loses the focus or by Tab
// or Enter, which also moves to the next field (Shift backwards; the focus does not wrap) and,
// while a plate is being sent, passes the next pass's settings to the engraver at once.
//
// The bar owns its controls; the plate, the catalogue and the controller stay the frame's and
// are reached through the environment. Without an active plate the bar changes nothing.
class KX_ParamBar : public QToolBar {
    Q_OBJECT
public:
    // What the bar reaches of the program; any of them may answer null.
    struct Environment {
        std::function<CPlatteDoc*()> activeDocument;
        std::function<KX_Catalogue*()> catalogue;
        std::function<int32_t()> unit; // [UserSetup] CurrentUnit
        std::function<KX_Trans*()> graver;
    };

    // Button places of the fields and pictures; places 3, 10 and 17 stay separators.
    static constexpr int kPlaceCount = 18;

    explicit KX_ParamBar(QWidget* parent = nullptr);
    ~KX_ParamBar() override;

    void SetEnvironment(Environment environment) { m_env = std::move(environment); }
    // After the buttons were set: the fields replace their separators and are filled.
    void SetupControls(QWidget* owner);
    // The catalogue's names again, keeping the shown name selected; then UpdateControls.
    void FillMaterialCombo();
    // The stored material of the bar's name becomes the plate's material.
    bool SelectMaterialByName();
    // Every field shows the plate's value unless it shows it already.
    void UpdateControls();
    // Every field whose text changed goes to the plate's material.
    void ApplyControls();
    // Tab or Enter in a field.
    void Commit(int32_t field, bool backwards);
    // Focus to the next (previous) field after `field`; false at the end.
    bool MoveFocusFrom(int32_t field, bool backwards);
    // The name and the thickness while the plate is idle, the process values while a plate is
    // active (also while it is sent).
    void EnableControls(bool plateActive, bool plateIdle);

    // Commands 21056 (the stored material again) and 21057 (store the plate's material).
    void OnRestoreMaterial();
    void OnStoreMaterial();

    bool IsModified() const { return m_model.IsModified(); }
    void SetModified(bool modified) { m_model.SetModified(modified); }
    void SetMaterialName(const std::string& name) { m_model.SetMaterialName(name); }
    const KX_ParamBarModel& GetModel() const { return m_model; }
    QWidget* GetField(int32_t field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Place {
        int32_t id;
        enum Kind { Picture, Edit, Combo } kind;
        int place;
        int width;
        int height;
    };
    static const std::vector<Place>& Places();

    void CreateControls();
    void OnMaterialSelected(int index);
    ZD_Material* ActiveMaterial() const;
    int32_t Unit() const;
    // The field a widget belongs to (the combo for its line edit); 0 for none.
    int32_t FieldOf(QObject* object) const;
    KX_ControlDescriptor* Descriptor(int32_t field);

    Environment m_env;
    KX_ParamBarModel m_model;
    QWidget* m_owner = nullptr;
    std::vector<KX_ControlDescriptor> m_controls;
    bool m_applying = false;
};
