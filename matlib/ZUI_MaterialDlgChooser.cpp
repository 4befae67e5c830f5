// The material-file chooser of the material dialog: opens another material file and lays the
// dialog out for the lasers its processes use.
#include "matlib/KVMatDlgExports.h"
#include "matlib/KX_IniFile.h"
#include "matlib/KX_LangFile.h"
#include "matlib/ZUI_MaterialDlg.h"
#include "matlib/ZUI_MaterialFileCheck.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QFileDialog>
#include <QFileInfo>

#include <array>

namespace {

ZUI_MaterialDlg::FilePicker& CurrentFilePicker() {
    static ZUI_MaterialDlg::FilePicker picker;
    return picker;
}

} // namespace

ZUI_MaterialDlg::FilePicker ZUI_MaterialDlg::SetFilePicker(FilePicker picker) {
    FilePicker old = CurrentFilePicker();
    CurrentFilePicker() = std::move(picker);
    return old;
}

// Uses the installed picker when there is one, otherwise the Qt open dialog; an empty path, as
// from a cancelled dialog, leaves the dialog unchanged.
void ZUI_MaterialDlg::OnChooseFile() {
    const QString path = CurrentFilePicker()
                             ? CurrentFilePicker()()
                             : QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                            "Korvex Material-Files (*.dat)");
    if (!path.isEmpty())
        ChooseFile(path);
}

bool ZUI_MaterialDlg::ChooseFile(const QString& path) {
    const std::string bytes = platform::FromQString(path);
    // A file of another kind would be read as garbage records and cut by the next compaction:
    // it is refused before anything opens it.
    if (!ZUI_IsMaterialFile(bytes)) {
        platform::MessageBox(
            KX_LangFile()
                .ReadString("ERRORS", "E_NO_VALID_MATERIALFILE",
                            "The file is no material file: its length is not a multiple of "
                            "1080 bytes.")
                .str(),
            "", platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    // The laser type gets only the file name part, while m_chosenFile keeps the whole path for the
    // dialog's own cursor.
    KX_LaserType::SetMaterialFileName(platform::FromQString(QFileInfo(path).fileName()));
    m_chosenFile = bytes;
    m_file.SetFileName(m_chosenFile);
    m_file.Open();
    // The global cursor is reopened on the new file before the name loop below, because that loop
    // walks the names and processes through the global calls.
    ReopenGlobal();

    // found[k - 1] is set when any process of any material has kind k, so a kind of 2 marks
    // found[1]; kinds of 0 or above ZUI_KindFlagCount are skipped.
    std::array<bool, ZUI_KindFlagCount> found{};
    char buffer[kNameBuffer] = "";
    for (int16_t more = KVMAT_GETFIRSTNAME(buffer, kNameBuffer); more;
         more = KVMAT_GETNEXTNAME(buffer, kNameBuffer)) {
        for (int16_t i = 0; i < ZD_MaterialFile::kProcessCount; ++i) {
            uint16_t kind = 0, unit = 0, passes = 0;
            uint32_t number = 0, air = 0;
            double power = 0, speed = 0, frequency = 0, corr = 0;
            KVMAT_GETMATPROC(i, &kind, &number, &power, &speed, &frequency, &unit, &passes, &air,
                             &corr);
            if (kind >= 1 && kind <= ZUI_KindFlagCount)
                found[kind - 1] = true;
        }
    }
    switch (ZUI_InferLasers(found)) {
    case ZUI_MaterialTexts::Lasers::CO2:
        m_laserType.SetCO2();
        break;
    case ZUI_MaterialTexts::Lasers::YAG:
        m_laserType.SetYAG();
        break;
    case ZUI_MaterialTexts::Lasers::Both:
        m_laserType.SetCombined();
        break;
    }
    // The text tables are rebuilt after the laser type changes, since m_texts was built on
    // m_laserType, and the grid contents are set up again from them.
    m_texts.BuildTables();
    SetupGridContents();

    // The material named as current in the ini file is shown if the new file holds it, otherwise
    // the file's first record.
    const ZD_String current = KX_IniFile().ReadString("CurrentMaterial", "MaterialName", "");
    if (!m_file.FindByName(current))
        m_file.First();
    // In a file with no valid record, nothing is loaded, but the list is still refilled.
    if (m_file.IsValid())
        LoadCurrentRecord();
    FillMaterialList();
    HideBottomStrip();
    return true;
}
