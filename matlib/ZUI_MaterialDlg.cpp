/*
 * Edits the library of materials: the name box lists the names the KVMAT_ functions return, while
 * m_file, the dialog's own cursor, reads and writes the record at m_shownIndex. LoadCurrentRecord
 * and ShowMaterial bring a record into m_material, the m_*Value fields and the controls;
 * CollectValues reads the controls back, and StoreAndSave adds the grid's cells and writes
 * everything through SaveToDatabase. After a change to the file, ReopenGlobal reopens the listing
 * cursor and FillMaterialList rebuilds the box, so that it lists the file as written. The
 * constructor builds the controls before InitDialog, which needs them for the grid and the list.
 */
#include "matlib/ZUI_MaterialDlg.h"

#include "matlib/KVMatDlgExports.h"
#include "matlib/KVMatDlgState.h"
#include "matlib/KX_IniFile.h"
#include "matlib/KX_LangFile.h"
#include "matlib/ZUI_DialogParts.h"
#include "matlib/ZUI_LinkLabel.h"
#include "matlib/ZUI_MaterialGrid.h"
#include "matlib/ZUI_MaterialGridSource.h"
#include "matlib/ZUI_TranslateDialog.h"
#include "matlib/ZUI_Units.h"
#include "matlib/ZUI_UpDown.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/TypedNumber.h"
#include "platformui/NumberField.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include <cmath>
#include <optional>

namespace {

// The dialog's size in dialog units, turned into pixels by ZUI_DialogX and ZUI_DialogY.
constexpr int kDialogWidth = 387;
constexpr int kDialogHeight = 183;
constexpr int kFontPixels = 11;

// Shows the wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each override cursor set here is restored exactly once.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Lists sort without letter case, so that the user finds a name where they look for it
// whatever its case.
bool SortsBefore(const ZD_String& a, const ZD_String& b) {
    return QString::compare(ZUI_ToQString(a), ZUI_ToQString(b), Qt::CaseInsensitive) < 0;
}

} // namespace

ZUI_MaterialDlg::ZUI_MaterialDlg(QWidget* parent) : QDialog(parent) {
    // The own file object has opened the configured file; the working material starts blank
    // with sixteen numbered and coloured processes.
    for (int n = 1; n <= kProcessRows; ++n) {
        ZD_Process process(ZD_RecordRules::Library);
        process.LoadColor(n);
        m_material.AddProcess(process);
    }
    // InitDialog needs what BuildControls creates (the grid takes m_gridPlace's rectangle, the
    // list fills m_nameBox), so the two run in this order.
    m_texts.BuildTables();
    m_texts.ReadFixedTexts();
    KX_LangFile::UseLanguageCodePage();
    BuildControls();
    InitDialog();
}

ZUI_MaterialDlg::~ZUI_MaterialDlg() {
    // Paired with the KVMAT_OPEN that ReopenGlobal calls.
    KVMAT_CLOSE();
    // The own file object compacts the file and closes it as it goes.
}

void ZUI_MaterialDlg::BuildControls() {
    setObjectName("221");
    setWindowTitle("S_MATERIALDLG");
    QFont dialogFont = font();
    dialogFont.setPixelSize(kFontPixels);
    setFont(dialogFont);
    // Fixed size in pixels worked out from dialog units; HideBottomStrip later lowers only the
    // height.
    setFixedSize(ZUI_DialogX(kDialogWidth), ZUI_DialogY(kDialogHeight));

    ZUI_Place(new QLabel("S_MATERIALNAME", this), IdNameLabel, 7, 1, 76, 11);
    m_nameBox = ZUI_Place(new QComboBox(this), IdName, 7, 14, 91, 12);
    // Editable so that the current name can be typed over; NoInsert keeps typed text out of the
    // list, which only FillMaterialList rebuilds, and up to eight rows show when it drops down.
    m_nameBox->setEditable(true);
    m_nameBox->setInsertPolicy(QComboBox::NoInsert);
    m_nameBox->setMaxVisibleItems(8);
    ZUI_Place(new QLabel("S_THICKNESS", this), IdThicknessLabel, 7, 29, 49, 9);
    m_thicknessEdit = ZUI_Place(new QLineEdit(this), IdThickness, 7, 39, 46, 12);
    m_thicknessEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The field's typing is set up by platformui::MakeNumberField; its value is still checked by
    // CollectValues.
    platformui::MakeNumberField(*m_thicknessEdit);
    // The arrows sit right at the field's right edge, x 7 + 46 = 53.
    m_spin = ZUI_Place(new ZUI_UpDown(this), IdThicknessSpin, 53, 39, 10, 12);
    m_unitLabel = ZUI_Place(new QLabel("mm", this), IdUnit, 66, 39, 27, 12);
    m_unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_new = ZUI_Place(new QPushButton("B_NEW", this), IdNew, 116, 14, 44, 12);
    m_delete = ZUI_Place(new QPushButton("B_DELETE", this), IdDelete, 116, 36, 44, 12);
    ZUI_Place(new QGroupBox("S_INFORMATION", this), IdInformation, 170, 4, 99, 57);
    m_comment = ZUI_Place(new QTextEdit(this), IdComment, 173, 15, 93, 42);
    m_comment->setAcceptRichText(false);
    ZUI_Place(new QGroupBox("S_VISUALISATION", this), IdVisualisation, 275, 4, 105, 57);
    m_preview = ZUI_Place(new QTextEdit(this), IdPreview, 280, 15, 51, 42);
    m_preview->setReadOnly(true);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textColourButton =
        ZUI_Place(new QPushButton("B_FOREGROUND", this), IdTextColour, 334, 21, 44, 12);
    m_backColourButton =
        ZUI_Place(new QPushButton("B_BACKGROUND", this), IdBackColour, 334, 37, 44, 12);
    ZUI_Place(new QGroupBox("S_MATERIALSETTINGS", this), IdSettings, 7, 59, 374, 104);
    m_expand = ZUI_Place(new QPushButton("S_EXPAND", this), IdExpand, 14, 70, 40, 12);
    // Never shown: it only reserves the rectangle that InitDialog hands to the grid's Setup.
    m_gridPlace = ZUI_Place(new QLabel("Static", this), IdGridPlace, 14, 83, 359, 55);
    m_gridPlace->hide();
    // The R, G and B captions and their values share these three x positions, the captions at y
    // 138 and the values at y 148.
    const int xs[3] = {11, 31, 53};
    const int labelIds[3] = {IdRedLabel, IdGreenLabel, IdBlueLabel};
    const char* labels[3] = {"R:", "G:", "B:"};
    for (int i = 0; i < 3; ++i)
        ZUI_Place(new QLabel(labels[i], this), labelIds[i], xs[i], 138, 15, 8)
            ->setAlignment(Qt::AlignCenter);
    QLabel** values[3] = {&m_red, &m_green, &m_blue};
    const int valueIds[3] = {IdRed, IdGreen, IdBlue};
    for (int i = 0; i < 3; ++i) {
        *values[i] = ZUI_Place(new QLabel("255", this), valueIds[i], xs[i], 148, 15, 8);
        (*values[i])->setAlignment(Qt::AlignCenter);
    }
    // Both bars feed OnHScroll with the bar and its new position; InitDialog gives them the range
    // 0 to 100.
    m_powerBar = ZUI_Place(new QScrollBar(Qt::Horizontal, this), IdPowerBar, 79, 138, 51, 9);
    m_speedBar = ZUI_Place(new QScrollBar(Qt::Horizontal, this), IdSpeedBar, 131, 138, 51, 9);
    m_save = ZUI_Place(new QPushButton("B_SAVE", this), IdSave, 209, 141, 44, 12);
    m_cancel = ZUI_Place(new QPushButton("B_CANCEL", this), IdCancel, 270, 141, 44, 12);
    m_ok = ZUI_Place(new QPushButton("B_OK", this), IdOk, 329, 141, 44, 12);
    m_ok->setDefault(true);
    // Three link labels along the bottom at y 167, with the file chooser button between the second
    // and the third.
    m_links[0] = ZUI_Place(new ZUI_LinkLabel("V0.0.0.0.0", this), IdLink1, 7, 167, 112, 14);
    m_links[1] = ZUI_Place(new ZUI_LinkLabel("V0.0.0.0.0", this), IdLink2, 157, 167, 119, 14);
    m_chooser = ZUI_Place(new QPushButton("...", this), IdChooser, 278, 167, 18, 14);
    m_links[2] = ZUI_Place(new ZUI_LinkLabel("V0.0.0.0.0", this), IdLink3, 340, 167, 41, 14);
    for (ZUI_LinkLabel* link : m_links) {
        link->setAlignment(Qt::AlignCenter);
        link->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // With auto-default off on every direct-child button a focused button no longer takes Enter;
    // OK is made the default again after the loop, so that Enter goes to it.
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        b->setAutoDefault(false);
    m_ok->setDefault(true);

    // activated fires only on the user's pick, not on setCurrentIndex, and m_filling also makes
    // the slot ignore the box while it is rebuilt.
    connect(m_nameBox, &QComboBox::activated, this, &ZUI_MaterialDlg::OnMaterialSelChange);
    // textEdited fires only for typing, not for setEditText; OnNameEditUpdate calls setEditText
    // itself, which would otherwise start it again.
    connect(m_nameBox->lineEdit(), &QLineEdit::textEdited, this,
            &ZUI_MaterialDlg::OnNameEditUpdate);
    // The box takes the focus for its edit field.
    m_nameBox->installEventFilter(this);
    // eventFilter watches the focus leaving these two fields and entering the name box.
    m_thicknessEdit->installEventFilter(this);
    m_comment->installEventFilter(this);
    connect(m_new, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnNew);
    connect(m_delete, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnDelete);
    connect(m_save, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnSave);
    connect(m_ok, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnOkButton);
    connect(m_cancel, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnCancelButton);
    connect(m_textColourButton, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnTextColour);
    connect(m_backColourButton, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnBackColour);
    connect(m_expand, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnExpand);
    connect(m_spin, &ZUI_UpDown::deltaPos, this, &ZUI_MaterialDlg::OnThicknessSpin);
    connect(m_chooser, &QPushButton::clicked, this, &ZUI_MaterialDlg::OnChooseFile);
    connect(m_powerBar, &QScrollBar::valueChanged, this,
            [this](int position) { OnHScroll(m_powerBar, position); });
    connect(m_speedBar, &QScrollBar::valueChanged, this,
            [this](int position) { OnHScroll(m_speedBar, position); });
}

void ZUI_MaterialDlg::InitDialog() {
    WaitCursor wait;
    m_powerBar->setRange(0, 100);
    m_speedBar->setRange(0, 100);
    m_powerBar->setPageStep(0);
    m_speedBar->setPageStep(0);
    ReadUnit();
    // The arrows step by 0.005 in inches or 0.1 in millimetres.
    m_thicknessStep = m_inch ? 0.005f : 0.1f;
    m_minThickness = 0;
    // The upper bound comes from the laser limits, rounded to three decimals and turned into the
    // display unit, so ReadUnit has to run first.
    m_maxThickness = static_cast<float>(
        ZUI_ToDisplayUnit(ZUI_RoundTo(ZD_LaserLimits().ReadValue("ThicknessMax"), 3), m_inch));

    // Setup receives the dialog, the rectangle m_gridPlace reserved and IdGrid.
    m_grid = new ZUI_MaterialGrid(0, nullptr);
    m_grid->SetGridId(kGridListenerId);
    // The dialog takes the grid's notifications; kGridListenerId is the id the grid passes back
    // with each of them.
    m_grid->SetListener(this);
    m_grid->SetSelectOnClick(true);
    m_grid->Setup(kProcessRows, kGridColumns, this, m_gridPlace->geometry(), true, true, false,
                  false, IdGrid);
    m_grid->SetSelectCurrent(true);
    m_grid->SetShowFocus(true);
    m_grid->SetScrollByBlit(false);
    m_grid->AddKeepOpenWindow(m_powerBar);
    m_grid->AddKeepOpenWindow(m_speedBar);
    m_grid->SetDefaultCellSize(1, 18);
    SetupGridContents();

    // The last material's name from the ini file; when no record has it, the first record is
    // taken.
    const ZD_String current = KX_IniFile().ReadString("CurrentMaterial", "MaterialName", "");
    m_file.SetFileName(ZD_MaterialNameFile::ConfiguredFileName());
    m_file.Open();
    if (!m_file.FindByName(current))
        m_file.First();
    // IsValid after FindByName or First tells whether the file had any record.
    const bool loaded = m_file.IsValid();
    if (loaded)
        LoadCurrentRecord();
    // The listing cursor is reopened before the list is filled, so the box lists the file as it is
    // now.
    ReopenGlobal();
    FillMaterialList();
    // Listing a file without a record writes the default material into it: show that one, so
    // that a save does not write the blank material over it.
    if (!loaded && m_count > 0) {
        m_file.Open();
        m_file.First();
        if (m_file.IsValid()) {
            LoadCurrentRecord();
            FillMaterialList();
        }
    }

    QFont bold = font();
    bold.setWeight(QFont::Bold);
    m_preview->setFont(bold);
    UpdatePreview();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Raised above its sibling controls, the hidden placeholder among them.
    m_grid->raise();
    HideBottomStrip();
    KX_LangFile lang;
    m_new->setToolTip(
        ZUI_ToQString(lang.ReadString("STRINGS", "S_TT_NEW", "Creates a new Material")));
    m_delete->setToolTip(
        ZUI_ToQString(lang.ReadString("STRINGS", "S_TT_DELETE", "Deletes the actual Material")));
}

void ZUI_MaterialDlg::HideBottomStrip() {
    // Once: the strip stays out of sight, and the window never shrinks past it.
    if (m_stripHidden)
        return;
    m_stripHidden = true;
    setFixedHeight(height() - kBottomStrip);
}

// Without a chosen file the KVMAT_ cursor opens through KVMAT_OPEN; with one, the global cursor is
// pointed at that file. Each change to the file is followed by this call before FillMaterialList
// lists the names.
void ZUI_MaterialDlg::ReopenGlobal() {
    if (m_chosenFile.IsEmpty()) {
        KVMAT_OPEN();
        return;
    }
    ZD_MaterialNameFile& global = kvmat::GlobalCursor();
    global.SetFileName(m_chosenFile);
    global.Open();
}

void ZUI_MaterialDlg::LoadCurrentRecord() {
    // Remembers which record is shown, so that saves and the name check go back to it even after
    // the name has changed.
    m_shownIndex = m_file.GetIndex();
    ZD_Material material(ZD_RecordRules::Library);
    material.SetName(m_file.GetName());
    material.m_text = m_file.GetText();
    material.m_textColour = m_file.GetTextColour();
    material.m_backColour = m_file.GetBackColour();
    material.SetThickness(static_cast<float>(ZUI_RoundTo(m_file.GetThickness(), 3)));
    // The record's processes replace the blank ones: the material is built empty here and copied
    // in by ShowMaterial.
    for (int16_t i = 0; i < ZD_MaterialFile::kProcessCount; ++i) {
        ZD_Process process(ZD_RecordRules::Library);
        // The kind first, so that the clamping setters use its limits.
        process.SetKind(static_cast<int16_t>(m_file.GetKind(i)));
        process.LoadColor(static_cast<int32_t>(m_file.GetProcessNumber(i)));
        process.SetVelocity(static_cast<float>(m_file.GetSpeed(i)));
        process.SetPower(static_cast<float>(m_file.GetPower(i)));
        process.SetFrequencyUnit(static_cast<int16_t>(m_file.GetUnit(i)));
        process.SetFrequency(KX_TruncateTo<int32_t>(m_file.GetFrequency(i)));
        process.SetPasses(m_file.GetPasses(i));
        process.SetAirAssist(m_file.GetAirAssist(i));
        // The correction limit is clamped to the limits of the process's kind, which SetKind chose
        // above.
        process.SetCorrLimit(process.GetLimits().ClampInt(
            "CorrLimit", KX_TruncateTo<int32_t>(m_file.GetCorrLimit(i))));
        material.AddProcess(process);
    }
    ShowMaterial(material);
}

// The m_*Value fields hold what the controls show; ShowValues copies them in after the preview and
// RefreshAll.
void ZUI_MaterialDlg::ShowMaterial(const ZD_Material& material) {
    m_material = material;
    m_nameValue = material.GetName();
    m_thicknessValue = static_cast<float>(ZUI_ToDisplayUnit(material.GetThickness(), m_inch));
    // Comments are stored with ~rn for each line break: the record text a~rnb shows as two lines,
    // and StoreAndSave turns the breaks back.
    m_commentValue = ZD_String::Replace(material.m_text, "~rn", "\r\n");
    m_textColour = material.m_textColour;
    m_backColour = material.m_backColour;
    UpdatePreview();
    RefreshAll();
    ShowValues();
}

// Copies the dialog's values and the grid's cells into m_material, then writes the record at
// m_shownIndex.
void ZUI_MaterialDlg::StoreAndSave(const ZD_String* leftName) {
    // A thickness refused keeps the one held; the callers that end with it have told why.
    CollectValues(false);
    // When another entry was picked the box shows its name already; the record being left
    // keeps its own.
    if (leftName)
        m_nameValue = *leftName;
    m_material.SetName(m_nameValue);
    m_material.SetThickness(static_cast<float>(
        ZUI_KeepOrFromDisplayUnit(m_thicknessValue, m_material.GetThickness(), m_inch)));
    m_material.m_text = ZD_String::Replace(m_commentValue, "\r\n", "~rn");
    m_material.m_textColour = m_textColour;
    m_material.m_backColour = m_backColour;
    ZUI_GridTable& table = m_grid->GetTable();
    // Grid row n is process n; the loop stops at the smaller of the row count and the process
    // count.
    for (int n = 1; n <= kProcessRows && n <= m_material.GetProcessCount(); ++n) {
        ZD_Process& process = *m_material.GetProcess(n);
        // Processes of KindOther keep their values; their cells are not read back.
        if (process.GetKind() == ZD_Process::KindOther)
            continue;
        // Columns 2 to 8 hold power, speed, frequency, unit name, passes, air text and correction
        // limit, read back from the cells' text.
        auto text = [&](int column) { return table.GetCell(n, column).GetText(); };
        process.SetPower(static_cast<float>(text(2).ToDouble()));
        process.SetVelocity(static_cast<float>(text(3).ToDouble()));
        for (int16_t i = 0; i < ZUI_MaterialTexts::kKindCount; ++i) {
            // The unit is stored as its 1-based position in m_unitNames; a text matching none
            // keeps the process's unit.
            if (m_texts.m_unitNames[i] == text(5)) {
                process.SetFrequencyUnit(static_cast<int16_t>(i + 1));
                break;
            }
        }
        process.SetFrequency(static_cast<int32_t>(text(4).ToLong()));
        process.SetPasses(static_cast<uint16_t>(text(6).ToLong()));
        // Air assist is the 0-based position of the text in m_airTexts; a text matching none keeps
        // the value.
        for (int i = 0; i < ZUI_MaterialTexts::kAirTextCount; ++i) {
            if (m_texts.m_airTexts[i] == text(7)) {
                process.SetAirAssist(static_cast<uint8_t>(i));
                break;
            }
        }
        process.SetCorrLimit(
            process.GetLimits().ClampInt("CorrLimit", static_cast<int32_t>(text(8).ToLong())));
    }
    SaveToDatabase();
}

void ZUI_MaterialDlg::SaveToDatabase() {
    // The shown material's own record, whatever its name is now.
    m_file.GoTo(m_shownIndex);
    m_file.SetName(m_material.GetName());
    m_file.SetText(m_material.m_text);
    m_file.SetTextColour(m_material.m_textColour);
    m_file.SetBackColour(m_material.m_backColour);
    m_file.SetThickness(m_material.GetThickness());
    // Only the processes that both the record and the material hold are written before Save.
    for (int16_t i = 0; i < ZD_MaterialFile::kProcessCount && i < m_material.GetProcessCount();
         ++i) {
        const ZD_Process& p = *m_material.GetProcess(i + 1);
        m_file.SetKind(i, static_cast<uint16_t>(p.GetKind()));
        m_file.SetProcessNumber(i, static_cast<uint32_t>(p.GetProcessNumber()));
        m_file.SetSpeed(i, p.GetVelocity());
        m_file.SetPower(i, p.GetPower());
        m_file.SetFrequency(i, p.GetFrequency());
        m_file.SetUnit(i, static_cast<uint16_t>(p.GetFrequencyUnit()));
        m_file.SetPasses(i, p.GetPasses());
        m_file.SetAirAssist(i, p.GetAirAssist());
        m_file.SetCorrLimit(i, p.GetCorrLimit());
    }
    m_file.Save();
}

// Inserts before the first entry the name sorts before, so equal names go after those already
// there: with Acryl and Wood listed, birch goes to position 1. Returns that position.
int ZUI_MaterialDlg::AddSorted(const ZD_String& name) {
    int at = 0;
    while (at < m_nameBox->count() && !SortsBefore(name, ZUI_FromQString(m_nameBox->itemText(at))))
        ++at;
    m_nameBox->insertItem(at, ZUI_ToQString(name));
    return at;
}

// Compared exactly, letter case included, unlike the sorting; -1 when no entry matches.
int ZUI_MaterialDlg::FindExact(const ZD_String& name) const {
    for (int i = 0; i < m_nameBox->count(); ++i) {
        if (ZUI_FromQString(m_nameBox->itemText(i)) == name)
            return i;
    }
    return -1;
}

void ZUI_MaterialDlg::FillMaterialList() {
    // m_filling makes OnMaterialSelChange ignore the box while it is cleared and refilled.
    m_filling = true;
    m_nameBox->clear();
    m_count = 0;
    char buffer[kNameBuffer] = "";
    // The names come from the KVMAT_ listing through a kNameBuffer buffer, each inserted in its
    // sorted place; m_count counts them.
    if (KVMAT_GETFIRSTNAME(buffer, kNameBuffer)) {
        do {
            AddSorted(buffer);
            ++m_count;
        } while (KVMAT_GETNEXTNAME(buffer, kNameBuffer));
    }
    int selected = -1;
    // The last entry equal to the material's name is selected, else the first; with an empty list
    // index -1 leaves the box blank.
    for (int i = 0; i < m_nameBox->count(); ++i) {
        if (ZUI_FromQString(m_nameBox->itemText(i)) == m_material.GetName())
            selected = i;
    }
    if (selected < 0 && m_nameBox->count() > 0)
        selected = 0;
    m_nameBox->setCurrentIndex(selected);
    m_editText = ZUI_FromQString(m_nameBox->currentText());
    // With no names the edit field is read-only, so no name can be typed while there is no record.
    m_nameBox->lineEdit()->setReadOnly(m_count == 0);
    m_filling = false;
    // Runs after m_filling is cleared, on the filled list.
    EnableEditing();
}

// With no entry every value control is disabled, and the colours, thickness and name are zeroed
// and shown.
void ZUI_MaterialDlg::EnableEditing() {
    const bool on = m_nameBox->count() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_comment, m_preview, m_textColourButton,
                                                      m_backColourButton, m_thicknessEdit, m_spin,
                                                      m_expand, m_powerBar, m_speedBar, m_save})
        w->setEnabled(on);
    if (!on) {
        m_textColour = m_backColour = 0;
        m_material.m_textColour = m_material.m_backColour = 0;
        m_thicknessValue = 0;
        m_nameValue = "";
        UpdatePreview();
        ShowValues();
    }
}

// Counts how often the shown record's stored name occurs in the KVMAT_ listing, stopping at two.
// The typed name is saved into that record as it is typed, so a second occurrence means another
// record has the same name: with A, B, A listed and A stored, n is 2 and the result false. An
// empty m_nameValue fails too.
bool ZUI_MaterialDlg::IsNameUnique() {
    m_file.GoTo(m_shownIndex);
    const ZD_String stored = m_file.GetName();
    int n = 0;
    char buffer[kNameBuffer] = "";
    if (KVMAT_GETFIRSTNAME(buffer, kNameBuffer)) {
        if (stored == buffer)
            n = 1;
        while (n <= 1 && KVMAT_GETNEXTNAME(buffer, kNameBuffer)) {
            if (stored == buffer)
                ++n;
        }
    }
    return !m_nameValue.IsEmpty() && n <= 1;
}

// The message text is read from the ERRORS section under the key, falling back to the key itself.
void ZUI_MaterialDlg::ShowError(const char* key, unsigned style) {
    platform::MessageBox(KX_LangFile().ReadString("ERRORS", key, key).str(), "", style);
}

// Passes when the name is unique or the list is empty. Otherwise an empty or unlisted name is
// reported as invalid and a listed one as existing, and the name box takes the focus.
bool ZUI_MaterialDlg::CheckName() {
    if (IsNameUnique() || m_nameBox->count() < 1)
        return true;
    if (m_nameValue.IsEmpty() || FindExact(m_nameValue) < 0)
        ShowError("E_NO_VALID_MATERIALNAME", platform::MB_OK);
    else
        ShowError("E_EXISTING_MATERIALNAME", platform::MB_OK);
    m_nameBox->setFocus();
    return false;
}

void ZUI_MaterialDlg::OnOkButton() {
    // The name is checked first, then the open cell edit, then the thickness; any refusal leaves
    // the dialog open.
    m_nameValue = ZUI_FromQString(m_nameBox->currentText());
    if (!CheckName())
        return;
    // A cell or a thickness the material cannot take keeps the dialog open, and nothing is
    // stored.
    if (!EndGridEdit() || !CollectValues())
        return;
    {
        // The block restores the cursor before accept closes the dialog; m_result 1 marks an end
        // by OK.
        WaitCursor wait;
        StoreAndSave();
        m_result = 1;
    }
    accept();
}

// An open cell editor's text can be refused here; EndEdit takes the column, then the row, from 0,
// while the source reports them from 1.
bool ZUI_MaterialDlg::EndGridEdit() {
    ZUI_MaterialGridSource& source = m_grid->GetSource();
    if (m_grid->GetInPlaceEdit() == nullptr)
        return true;
    return source.EndEdit(source.GetEditColumn() - 1, source.GetEditRow() - 1, true);
}

// Cancel checks the name too: names are saved as they are typed, so leaving with a duplicate would
// keep it in the file.
void ZUI_MaterialDlg::OnCancelButton() {
    m_nameValue = ZUI_FromQString(m_nameBox->currentText());
    if (!CheckName())
        return;
    reject();
}

void ZUI_MaterialDlg::reject() {
    // Escape, the close box and Cancel end without OK, whatever an earlier OK set.
    m_result = 0;
    QDialog::reject();
}

// The same checks as OK, but an empty list passes and the dialog stays open; RefreshAll redraws
// after the save.
void ZUI_MaterialDlg::OnSave() {
    if (!EndGridEdit() || !CollectValues())
        return;
    if (!IsNameUnique() && m_nameBox->count() >= 1) {
        ShowError("E_EXISTING_MATERIALNAME", platform::MB_OK);
        m_nameBox->setFocus();
        return;
    }
    WaitCursor wait;
    StoreAndSave();
    RefreshAll();
}

// Refused when the shown name is a duplicate, except while the file has no material.
void ZUI_MaterialDlg::OnNew() {
    if (!EndGridEdit() || !CollectValues())
        return;
    if (!IsNameUnique() && m_count != 0) {
        ShowError("E_EXISTING_MATERIALNAME", platform::MB_OK);
        return;
    }
    WaitCursor wait;
    // The material being left is written first; without any material there is nothing to write.
    if (m_count != 0)
        SaveToDatabase();
    // The first material is the default one; later ones copy the current material with its name
    // and comment cleared.
    ZD_Material material = m_count == 0 ? ZD_Material::CreateDefault() : m_material;
    // Append makes the new record current; its index becomes the shown one before anything is
    // saved.
    m_file.Append();
    m_shownIndex = m_file.GetIndex();
    ++m_count;
    // The listing is reopened so that FillMaterialList below lists the new nameless record.
    ReopenGlobal();
    material.SetName("");
    material.m_text = "";
    ShowMaterial(material);
    SaveToDatabase();
    FillMaterialList();
    m_nameBox->setFocus();
}

void ZUI_MaterialDlg::OnDelete() {
    WaitCursor wait;
    // s becomes the entry shown after the deletion: the same index, which the next name moves
    // into, or the one before when the last entry goes. With three entries, deleting 1 or 2 shows
    // index 1; with one entry s is -1 and the only material is kept.
    int s = m_nameBox->currentIndex();
    const int c = m_nameBox->count();
    if (s >= c - 1)
        s = s - 1;
    if (s < 0) {
        ShowError("E_CANNOT_DELETE_LAST_MATERIAL", platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    // The record removed is the shown one; Compact packs the file before the listing is reopened.
    m_file.GoTo(m_shownIndex);
    m_file.DeleteCurrent();
    m_file.Compact();
    ReopenGlobal();
    FillMaterialList();
    m_nameBox->setCurrentIndex(s);
    m_editText = ZUI_FromQString(m_nameBox->itemText(s));
    // The record of the entry now shown is loaded by its name.
    if (m_file.FindByName(m_editText))
        LoadCurrentRecord();
}

void ZUI_MaterialDlg::OnMaterialSelChange(int index) {
    if (m_filling)
        return;
    // A refused thickness is told here and the held one stays.
    CollectValues();
    // The edit field shows the picked entry already; the value is the name being left.
    m_nameValue = m_editText;
    // With a unique name the record left is saved under that name and the picked entry's record
    // loaded; m_editText follows the box for the next pick.
    if (IsNameUnique()) {
        const ZD_String left = m_nameValue;
        StoreAndSave(&left);
        if (m_file.FindByName(ZUI_FromQString(m_nameBox->itemText(index))))
            LoadCurrentRecord();
        m_editText = ZUI_FromQString(m_nameBox->currentText());
        return;
    }
    // Otherwise the box goes back to the left name's entry, or is emptied when there is none, and
    // the reason is shown.
    const int exact = m_nameValue.IsEmpty() ? -1 : FindExact(m_nameValue);
    m_nameBox->setCurrentIndex(exact);
    if (exact < 0)
        m_nameBox->setEditText("");
    m_editText = ZUI_FromQString(m_nameBox->currentText());
    ShowError(exact >= 0 ? "E_EXISTING_MATERIALNAME" : "E_NO_VALID_MATERIALNAME", platform::MB_OK);
}

void ZUI_MaterialDlg::OnNameEditUpdate(const QString& text) {
    m_editText = ZUI_FromQString(text);
    // An empty name would free the record: the material keeps its last name until a new one
    // is typed (OK refuses the empty box).
    if (text.isEmpty())
        return;
    // Each typed character saves the name into the record at once and rebuilds the list, which
    // resets the edit text to the selected entry.
    const int caret = m_nameBox->lineEdit()->cursorPosition();
    StoreAndSave();
    FillMaterialList();
    // The box shows the entry of the new name; put the text typed back with its caret.
    m_nameBox->setEditText(text);
    m_nameBox->lineEdit()->setCursorPosition(caret);
    m_editText = ZUI_FromQString(text);
}

// On entering the name box, New is enabled, Delete only with at least one entry, and m_count is
// taken from the box.
void ZUI_MaterialDlg::OnNameSetFocus() {
    m_new->setEnabled(true);
    m_delete->setEnabled(m_nameBox->count() >= 1);
    m_count = m_nameBox->count();
    m_new->setToolTip("Creates a new material");
    m_delete->setToolTip("Deletes the actual material");
}

bool ZUI_MaterialDlg::CollectValues(bool tell) {
    m_nameValue = ZUI_FromQString(m_nameBox->currentText());
    m_commentValue = ZUI_FromQString(m_comment->toPlainText());
    // The thickness text is read as a dialog number; an empty optional means it is not a number.
    const std::optional<double> thickness = platform::ReadTypedNumber(
        platform::FromQString(m_thicknessEdit->text()), platform::kDialogNumber);
    std::string refusal;
    if (!thickness) {
        refusal = platform::FromQString(tr("Please enter a number."));
    } else {
        // A thickness the material would clamp is refused, not stored as another number than
        // the box shows; the one held (shown unchanged) always passes.
        const double mm = ZUI_KeepOrFromDisplayUnit(*thickness, m_material.GetThickness(), m_inch);
        const ZD_LaserLimits& limits = m_material.GetLimits();
        // A value is refused when it differs from the held thickness and ClampDouble returns
        // another float than the value itself.
        if (float(mm) != m_material.GetThickness() &&
            float(limits.ClampDouble("Thickness", mm)) != float(mm)) {
            const auto range = limits.ReadRange("Thickness");
            // The range is shown in the display unit with up to six significant digits; a missing
            // range shows as 0 to 0.
            refusal = platform::FromQString(
                tr("Please enter a number between %1 and %2.")
                    .arg(ZUI_ToDisplayUnit(range ? range->min : 0, m_inch), 0, 'g', 6)
                    .arg(ZUI_ToDisplayUnit(range ? range->max : 0, m_inch), 0, 'g', 6));
        }
    }
    if (!refusal.empty()) {
        // With tell set, a box names the refusal and the field takes the focus with its text
        // selected; the caller decides whether to stop.
        if (tell) {
            platform::MessageBox(refusal, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
            m_thicknessEdit->setFocus();
            m_thicknessEdit->selectAll();
        }
        return false;
    }
    // m_thicknessValue changes only when the text passes, and holds the display unit.
    m_thicknessValue = static_cast<float>(*thickness);
    return true;
}

// Writes the m_*Value fields into the controls, the thickness with up to six significant digits.
void ZUI_MaterialDlg::ShowValues() {
    m_nameBox->setEditText(ZUI_ToQString(m_nameValue));
    m_thicknessEdit->setText(QString::number(m_thicknessValue, 'g', 6));
    m_comment->setPlainText(ZUI_ToQString(m_commentValue));
}

// Hands every event on to QDialog::eventFilter and returns its answer, so no event is consumed
// here.
bool ZUI_MaterialDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == m_nameBox)
        OnNameSetFocus();
    // A field is left when the focus moves to another control of the dialog. The focus leaving
    // with the whole window (the box that refuses a field taking the keyboard, the dialog
    // closing, another program) or into a list comes back to the same control, or never: no
    // edit ended there, and a check then would refuse the same text a second time.
    const auto leaves = [event] {
        // Only called for FocusOut events, which are QFocusEvent objects.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    if (event->type() == QEvent::FocusOut && leaves()) {
        if (watched == m_thicknessEdit)
            OnThicknessKillFocus();
        else if (watched == m_comment)
            OnCommentKillFocus();
    }
    return QDialog::eventFilter(watched, event);
}
