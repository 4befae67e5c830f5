#pragma once

#include "matlib/KX_LaserType.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "matlib/ZUI_GridListener.h"
#include "matlib/ZUI_MaterialTexts.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTextEdit;
class ZUI_LinkLabel;
class ZUI_MaterialGrid;
class ZUI_UpDown;

// The library's modal material dialog: pick a material of the current material file from a
// sorted list, create, rename, edit, save and delete materials, with the sixteen processes in a
// grid. It works on the file through an own cursor (reads and writes the shown material by its
// record index) and lists names through the library's global cursor, which it reopens after
// every change of the file's length. Destroying the dialog closes the global cursor and compacts
// the file. Failures are messages from the language file's ERRORS; nothing here throws.
class ZUI_MaterialDlg : public QDialog, public ZUI_GridListener, public ZUI_GridRowHook {
    Q_OBJECT
public:
    // Control ids (object names).
    enum ControlId {
        IdName = 1142,
        IdNameLabel = 1150,
        IdThicknessLabel = 1151,
        IdThickness = 1189,
        IdThicknessSpin = 1159,
        IdUnit = 1158,
        IdNew = 1097,
        IdDelete = 1147,
        IdInformation = 1154,
        IdComment = 1194,
        IdVisualisation = 1155,
        IdPreview = 1202,
        IdTextColour = 1200,
        IdBackColour = 1201,
        IdSettings = 1152,
        IdExpand = 1205,
        IdGridPlace = 1193,
        IdRedLabel = 1231,
        IdGreenLabel = 1232,
        IdBlueLabel = 1233,
        IdRed = 1230,
        IdGreen = 1234,
        IdBlue = 1235,
        IdPowerBar = 1228,
        IdSpeedBar = 1229,
        IdSave = 1236,
        IdCancel = 1149,
        IdOk = 1148,
        IdLink1 = 1241,
        IdLink2 = 1243,
        IdChooser = 1242,
        IdLink3 = 1240,
        IdGrid = 1,
    };
    static constexpr int kProcessRows = 16;
    static constexpr int kGridColumns = 8;
    static constexpr int kBottomStrip = 28;
    static constexpr int kExpandOffset = 215;
    static constexpr int kNameBuffer = 100;
    static constexpr int kGridListenerId = 10;

    explicit ZUI_MaterialDlg(QWidget* parent = nullptr);
    ~ZUI_MaterialDlg() override;

    // 1 when OK ended the dialog, else 0.
    int GetResult() const { return m_result; }
    ZD_String GetMaterialName() const { return m_material.GetName(); }
    int GetNextRow(int row) override;

    void OnCellClick(int id, int row, int column, ZUI_MaterialGrid& grid) override;
    void OnRowHeaderClick(int id, int row, int column, ZUI_MaterialGrid& grid) override;
    void OnBeginEdit(int id, int row, int column, ZUI_GridCell& cell,
                     ZUI_MaterialGrid& grid) override;
    void OnEndEdit(int id, int row, int column, ZUI_GridCell& cell,
                   ZUI_MaterialGrid& grid) override;
    // A process cell takes a number only (a whole one where the process holds one).
    bool CanEndEdit(int id, int row, int column, const std::string& text,
                    ZUI_MaterialGrid& grid) override;
    void OnRefuseEdit(int id, int row, int column, const std::string& text,
                      ZUI_MaterialGrid& grid) override;

    // Opens a chosen material file in the dialog: refused (with a message) unless it is a
    // regular file whose length is a multiple of the record size.
    bool ChooseFile(const QString& path);
    // The file dialog of the "..." button; tests replace it. Returns the one installed before.
    using FilePicker = std::function<QString()>;
    static FilePicker SetFilePicker(FilePicker picker);
    // A colour dialog; tests replace it. Returns the one installed before.
    using ColourPicker = std::function<bool(uint32_t& colour)>;
    static ColourPicker SetColourPicker(ColourPicker picker);

    const ZD_Material& GetWorkingMaterial() const { return m_material; }
    ZUI_MaterialGrid& GetGrid() { return *m_grid; }
    const ZUI_MaterialTexts& GetTexts() const { return m_texts; }
    bool IsExpanded() const { return m_expanded; }
    bool IsInch() const { return m_inch; }
    float GetMaxThickness() const { return m_maxThickness; }
    int32_t GetShownIndex() const { return m_shownIndex; }
    const ZD_String& GetChosenFile() const { return m_chosenFile; }

public slots:
    void reject() override;

private:
    // Construction and the list of materials.
    void BuildControls();
    void InitDialog();
    void ReopenGlobal();
    void LoadCurrentRecord();
    void ShowMaterial(const ZD_Material& material);
    // Takes the shown values into the shown record; leftName overrides the name in the box.
    void StoreAndSave(const ZD_String* leftName = nullptr);
    void SaveToDatabase();
    void FillMaterialList();
    void EnableEditing();
    bool IsNameUnique();
    bool CheckName();
    void ShowError(const char* key, unsigned style);
    void OnOkButton();
    void OnCancelButton();
    void OnSave();
    void OnNew();
    void OnDelete();
    void OnMaterialSelChange(int index);
    void OnNameEditUpdate(const QString& text);
    void OnNameSetFocus();
    void HideBottomStrip();
    int AddSorted(const ZD_String& name);
    int FindExact(const ZD_String& name) const;
    // The values exchanged with the controls; false when the thickness is no number, or one the
    // material cannot take (beyond its limits), which keeps the value held. `tell`: the refusal
    // is shown in a message and the thickness box takes the focus.
    bool CollectValues(bool tell = true);
    // Ends an edit of the grid still open; false when its text is refused (told, the editor
    // keeps the focus).
    bool EndGridEdit();
    void ShowValues();

    // Editing.
    void ReadUnit();
    void SetupGridContents();
    void PlaceControlsByWidths();
    void FillRow(int row);
    void RefreshAll();
    void SyncScrollBars();
    void ShowProcessColour(int row);
    void OnThicknessKillFocus();
    void OnThicknessSpin(int delta);
    void OnCommentKillFocus();
    void OnTextColour();
    void OnBackColour();
    void UpdatePreview();
    void OnHScroll(QScrollBar* bar, int position);
    void OnExpand();
    void Relayout();
    void OnChooseFile();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Controls.
    QComboBox* m_nameBox = nullptr;
    QLineEdit* m_thicknessEdit = nullptr;
    ZUI_UpDown* m_spin = nullptr;
    QLabel* m_unitLabel = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_delete = nullptr;
    QTextEdit* m_comment = nullptr;
    QTextEdit* m_preview = nullptr;
    QPushButton* m_textColourButton = nullptr;
    QPushButton* m_backColourButton = nullptr;
    QPushButton* m_expand = nullptr;
    QLabel* m_gridPlace = nullptr;
    QLabel* m_red = nullptr;
    QLabel* m_green = nullptr;
    QLabel* m_blue = nullptr;
    QScrollBar* m_powerBar = nullptr;
    QScrollBar* m_speedBar = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_chooser = nullptr;
    ZUI_LinkLabel* m_links[3] = {};

    // Values exchanged with the controls.
    ZD_String m_nameValue;
    float m_thicknessValue = 0;
    ZD_String m_commentValue;
    // The name box's text as the dialog last saw it, before a pick from the list replaced it.
    ZD_String m_editText;

    KX_LaserType m_laserType;
    ZUI_MaterialTexts m_texts{m_laserType};
    int m_currentRow = 0;
    int m_currentColumn = 0;
    bool m_layoutGrown = false;
    ZUI_MaterialGrid* m_grid = nullptr;
    ZD_String m_unitKey = "mm";
    bool m_inch = false;
    ZD_Material m_material{ZD_RecordRules::Library};
    uint32_t m_textColour = 0;
    uint32_t m_backColour = 0xFFFFFF;
    bool m_expanded = false;
    int m_result = 0;
    float m_minThickness = 0;
    float m_maxThickness = 0;
    float m_thicknessStep = 0.1f;
    ZD_MaterialNameFile m_file;
    int m_count = 0;
    // The record of the material shown: every write of it goes there.
    int32_t m_shownIndex = 0;
    // A file picked with "...": the global cursor follows it while the dialog lives.
    ZD_String m_chosenFile;
    bool m_stripHidden = false;
    bool m_syncingBars = false;
    bool m_filling = false;
};
