#pragma once

#include "matlib/KX_TemplateIni.h"
#include "matlib/ZUI_SizeTemplates.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZUI_UpDown;

// The modal size-template dialog: pick, create, rename, resize and delete the workpiece size
// templates of the template file, shown in millimetres or inches. Changes stay in memory until
// OK, which writes the whole list in one replacement; Cancel drops them. After the run the
// caller reads the current template's name and size.
class ZUI_SizeTemplateDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdName = 1215,
        IdWidthLabel = 1217,
        IdHeightLabel = 1218,
        IdWidth = 1219,
        IdHeight = 1220,
        IdWidthSpin = 1221,
        IdHeightSpin = 1222,
        IdWidthUnit = 1223,
        IdHeightUnit = 1224,
        IdNew = 1097,
        IdDelete = 1216,
        IdCancel = 1213,
        IdOk = 1214,
    };

    explicit ZUI_SizeTemplateDlg(QWidget* parent = nullptr);

    // The current template's name (empty without one) and size in millimetres (0 without one).
    ZD_String GetName() const;
    double GetWidth() const;
    double GetHeight() const;
    int GetResult() const { return m_result; }
    bool IsInch() const { return m_inch; }
    const ZUI_SizeTemplates& GetTemplates() const { return m_templates; }

public slots:
    void reject() override;

private:
    void BuildControls();
    void InitDialog();
    void Select(int index);
    void FillCombo();
    bool CollectValues();
    void ShowValues();
    void OnNew();
    void OnSelChange(int entry);
    void OnNameKillFocus();
    void OnWidthKillFocus();
    void OnHeightKillFocus();
    void OnSpin(bool width, int delta);
    // The shown width and height into a template; a value shown unchanged keeps its millimetres.
    void StoreSize(ZD_SizeTemplate& t) const;
    void OnDelete();
    void OnOk();
    int FindEntry(const ZD_String& name) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QComboBox* m_nameBox = nullptr;
    QLineEdit* m_widthEdit = nullptr;
    QLineEdit* m_heightEdit = nullptr;

    float m_height = 0;
    float m_width = 0;
    ZD_String m_name;
    float m_minWidth = 0;
    float m_maxWidth = 0;
    float m_minHeight = 0;
    float m_maxHeight = 0;
    float m_step = 0.1f;
    bool m_inch = false;
    int m_result = 0;
    ZD_String m_unitKey = "mm";
    KX_TemplateIni m_templateFile;
    // 1-based index of the current template; 0 for none.
    int m_current = 0;
    ZUI_SizeTemplates m_templates;
};
