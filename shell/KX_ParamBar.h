#pragma once

#include "shell/KX_ControlHost.h"
#include "shellcore/KX_ParamBarModel.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class CPlatteDoc;
class KX_Catalogue;
class KX_Trans;
class ZD_Material;

// The parameter bar (toolbar 21058): the material of the active plate (an editable, sorted list
// of the catalogue's names) and seven numbers of it, the thickness and, for the engraving and
// the cutting process, power, speed and frequency or PPI. The logic lies in KX_ParamBarModel.
// A number is committed when its field loses the focus, any field by Tab or Enter, which also
// moves to the next field (Shift backwards; at the ends the focus stays) and, while a plate is
// being sent, passes the next pass's settings to the engraver at once.
//
// It fills the frame's bar, which owns the controls; the plate, the catalogue and the controller
// stay the frame's and are reached through the environment. Without an active plate the bar
// changes nothing. A failure of the controller is reported, never passed on.
class KX_ParamBar : public QObject, public KX_ControlHost {
    Q_OBJECT
public:
    // What the bar reaches of the program; any of them may be empty or answer null.
    struct Environment {
        std::function<CPlatteDoc*()> activeDocument;
        std::function<KX_Catalogue*()> catalogue;
        std::function<int32_t()> unit; // [UserSetup] CurrentUnit
        std::function<KX_Trans*()> graver;
    };

    explicit KX_ParamBar(Environment environment) : m_env(std::move(environment)) {}

    // After the frame set the bar's buttons: the fields replace their separators and are filled.
    void SetupControls(QToolBar* bar);
    // The catalogue's names again, keeping the shown name; then UpdateControls.
    void FillMaterialCombo();
    // The stored material of the bar's name becomes the plate's material.
    bool SelectMaterialByName();
    // Tab or Enter in a field.
    void Commit(int32_t field, bool backwards);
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

protected:
    void OnControlChanged(KX_ControlDescriptor& descriptor) override;
    void UpdateControl(KX_ControlDescriptor& descriptor) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnMaterialSelected(int index);
    ZD_Material* ActiveMaterial() const;
    KX_Catalogue* Catalogue() const { return m_env.catalogue ? m_env.catalogue() : nullptr; }
    CPlatteDoc* Document() const { return m_env.activeDocument ? m_env.activeDocument() : nullptr; }
    int32_t Unit() const;
    // The field an object belongs to (the combo for its line edit); 0 for none.
    int32_t FieldOf(QObject* object) const;

    Environment m_env;
    KX_ParamBarModel m_model;
    bool m_applying = false;
};
