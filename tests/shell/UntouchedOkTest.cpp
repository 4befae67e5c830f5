// Every dialog the operator opens from the main frame, as the operator meets it: ended with OK
// and nothing changed, the settings file and every stored file are as they were, byte for byte,
// for each engraver type of the installation and in both display units; a text that a number
// field cannot take ("2a5", a thickness below its limit) is refused with a message and the field
// keeps the focus, in the settings pages, in the Materials dialog and in its grid.
#include "ManagerOnEngraver.h"
#include "ModalAnswer.h"
#include "NumberTyping.h"
#include "OptionsSheet.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "jobsui/KX_SnapLineDlg.h"
#include "sheets/KX_MarkerPosDlg.h"
#include "sheets/KX_PPOvertook.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

using namespace kx_cmd;

namespace {

constexpr int kDialogOk = 1;
// The controls of the library's dialogs that the tests work.
constexpr int kSizeTemplateOk = 1214;
constexpr int kMaterialThickness = 1189;
constexpr int kMaterialSave = 1236;
constexpr int kMaterialGrid = 1;
constexpr int kGridEditor = 128;

// Every file of the installation with its bytes: the program directory, the Windows directory
// with the settings file, the user's data.
using Files = std::map<std::string, std::string>;

Files ReadFiles(const std::filesystem::path& root) {
    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] =
                kxtest::ReadFile(entry.path().string());
    return files;
}

// The files that differ, each with its first line that differs.
std::string Differences(const Files& before, const Files& after) {
    std::ostringstream out;
    auto lines = [](const std::string& text) {
        std::vector<std::string> list;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            list.push_back(line);
        return list;
    };
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end()) {
            out << name << " is new; ";
            continue;
        }
        if (was->second == bytes)
            continue;
        const std::vector<std::string> a = lines(was->second);
        const std::vector<std::string> b = lines(bytes);
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string x = i < a.size() ? a[i] : "<none>";
            const std::string y = i < b.size() ? b[i] : "<none>";
            if (x != y) {
                out << name << " line " << i + 1 << ": \"" << x << "\" became \"" << y << "\"; ";
                break;
            }
        }
        if (a == b)
            out << name << " changed its bytes; ";
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name))
            out << name << " is gone; ";
    return out.str();
}

// The installation the manager starts from: the engraver type (its place in the installation's
// list) and the display unit.
struct Installation {
    int engraverType;
    bool inch;
};

std::string InstallationName(const ::testing::TestParamInfo<Installation>& info) {
    return "EngraverType" + std::to_string(info.param.engraverType) +
           (info.param.inch ? "Inch" : "Mm");
}

class Dialogs : public ManagerOnEngraver, public ::testing::WithParamInterface<Installation> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        std::string settings = kxtest::ReadFile(dir.file("win/KORVEX5.INI"));
        auto set = [&settings](const std::string& key, const std::string& value) {
            const size_t at = settings.find("\n" + key + "=");
            ASSERT_NE(at, std::string::npos) << key;
            const size_t end = settings.find_first_of("\r\n", at + 1);
            settings.replace(at + 1, end - at - 1, key + "=" + value);
        };
        ASSERT_NO_FATAL_FAILURE(set("EngraverType", std::to_string(GetParam().engraverType)));
        ASSERT_NO_FATAL_FAILURE(set("CurrentUnit", GetParam().inch ? "1" : "0"));
        ASSERT_NO_FATAL_FAILURE(set("UseInch", GetParam().inch ? "1" : "0"));
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"), settings);
        std::filesystem::copy_file(std::string(KORVEX_SOURCE_DIR) + "/data/KXTEMPLATE.INI",
                                   dir.file("KXTEMPLATE.INI"));
        ASSERT_NO_FATAL_FAILURE(StartManager());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // The serial port the test gives the manager is in the file before any dialog opens.
        ASSERT_TRUE(app->GetSettings().Save("KORVEX5.INI"));
        // A snap line and a marker on the plate, for their dialogs.
        KX_RulerBar& ruler = frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
        ASSERT_EQ(ruler.GetModel().AddSnapLineAt(25000), KX_RulerModel::Change::Done);
        ruler.update();
    }

    std::string LastBox() const { return boxes.empty() ? "" : boxes.back(); }
    Files Installed() const { return ReadFiles(dir.path()); }
    bool Run(int command) {
        frame->UpdateCommandUI();
        return frame->RunCommand(command);
    }
    CPlatteDoc& Doc() { return *frame->GetActivePlatteDoc(); }

    // Runs `open` (a command that shows the dialog of type D, modally) and `act` in it.
    template <class D>
    bool InDialog(const std::function<void()>& open, const std::function<void(D&)>& act) {
        bool shown = false;
        kxtest::Answer<D> answer([&](D& dialog) {
            shown = true;
            act(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
        open();
        return shown;
    }
    // The same for a dialog of the material library, known to this program by its class name
    // only (the library keeps its classes to itself).
    bool InLibraryDialog(const char* className, const std::function<void()>& open,
                         const std::function<void(QDialog&)>& act) {
        bool shown = false;
        kxtest::ModalAnswers answers(
            {{className, [className](QWidget& w) { return w.inherits(className); },
              [&](QWidget& w) {
                  shown = true;
                  auto& dialog = static_cast<QDialog&>(w);
                  // The library shows message boxes of its own: recorded and closed as they
                  // show.
                  std::vector<kxtest::ModalAnswers::Step> steps;
                  for (int i = 0; i < 40; ++i)
                      steps.push_back(kxtest::Take<QMessageBox>(
                          [this](QMessageBox& box) {
                              boxes.push_back(box.text().toStdString());
                              box.accept();
                          },
                          "a box of the library"));
                  kxtest::ModalAnswers library(std::move(steps));
                  act(dialog);
                  if (dialog.isVisible())
                      dialog.reject();
              }}});
        open();
        return shown;
    }
    // The snap line's dialog, opened with a double click on the line in the ruler.
    void OpenSnapLine() {
        KX_RulerBar& ruler = frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
        int pixel = 0;
        while (pixel < ruler.width() && ruler.FindSnapLineAtPixel(pixel) == 0)
            ++pixel;
        ASSERT_LT(pixel, ruler.width()) << "the snap line is not in the ruler";
        QTest::mouseDClick(&ruler, Qt::LeftButton, {}, QPoint(pixel, ruler.height() / 2));
    }
};

// The number fields of a window: the line edits that take numbers, shown and enabled.
std::vector<QLineEdit*> NumberFields(QWidget& window) {
    std::vector<QLineEdit*> fields;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>())
        if (edit->validator() != nullptr && edit->isVisibleTo(&window) && edit->isEnabled() &&
            !edit->isReadOnly())
            fields.push_back(edit);
    return fields;
}

// Options, Service and Advanced, every page shown, then OK without a change.
TEST_P(Dialogs, AnUntouchedOkOfASettingsSheetChangesNoFile) {
    for (int command : {ID_OPTIONS, ID_SERVICE, ID_ADVANCED}) {
        SCOPED_TRACE("command " + std::to_string(command));
        const Files before = Installed();
        int pages = 0;
        ASSERT_TRUE(kxtest::WithSheet(*frame, command, [&](KX_PropertySheet& sheet) {
            for (int page = 0; page < sheet.GetPageCount(); ++page) {
                ASSERT_TRUE(sheet.SetActivePage(page)) << LastBox();
                ++pages;
            }
            ASSERT_TRUE(sheet.PressOk()) << LastBox();
        }));
        EXPECT_GT(pages, 1);
        EXPECT_EQ(Differences(before, Installed()), "");
        EXPECT_TRUE(boxes.empty()) << LastBox();
    }
}

// Plate setup, Materials, Size templates, a snap line and a marker, each ended with OK (Enter
// in the Materials dialog, as the operator ends it) without a change.
TEST_P(Dialogs, AnUntouchedOkOfADialogChangesNoFileNorThePlate) {
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Step> steps = {
        {"plate setup",
         [&] {
             return InDialog<KX_PlatteSetupDlg>(
                 [&] { Run(ID_PLATE_SETUP); },
                 [](KX_PlatteSetupDlg& d) {
                     QTest::mouseClick(d.findChild<QPushButton*>(QString::number(kDialogOk)),
                                       Qt::LeftButton);
                 });
         }},
        {"materials",
         [&] {
             return InLibraryDialog(
                 "ZUI_MaterialDlg", [&] { Run(ID_MATERIAL_SETUP); },
                 [](QDialog& d) {
                     QTest::keyClick(&d, Qt::Key_Return);
                     EXPECT_FALSE(d.isVisible());
                     EXPECT_EQ(d.result(), QDialog::Accepted);
                 });
         }},
        {"size templates",
         [&] {
             return InLibraryDialog(
                 "ZUI_SizeTemplateDlg", [&] { Run(ID_SIZE_TEMPLATES); },
                 [](QDialog& d) {
                     QTest::mouseClick(d.findChild<QPushButton*>(QString::number(kSizeTemplateOk)),
                                       Qt::LeftButton);
                 });
         }},
        {"snap line",
         [&] {
             return InDialog<KX_SnapLineDlg>(
                 [&] { OpenSnapLine(); },
                 [](KX_SnapLineDlg& d) {
                     QTest::mouseClick(
                         d.findChild<QPushButton*>(QString::number(KX_SnapLineDlg::kOkId)),
                         Qt::LeftButton);
                 });
         }},
        {"marker",
         [&] {
             return InDialog<KX_MarkerPosDlg>(
                 [&] { Run(ID_ADD_MARKER); },
                 [](KX_MarkerPosDlg& d) {
                     QTest::mouseClick(
                         d.findChild<QPushButton*>(QString::number(KX_MarkerPosDlg::kOkId)),
                         Qt::LeftButton);
                 });
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        KX_RulerBar& ruler = frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
        const auto lines = ruler.GetModel().GetSnapLines();
        const KX_Platte& plate = Doc().GetPlatte();
        const float width = plate.GetWidth();
        const float height = plate.GetHeight();
        const std::string material = plate.GetMaterial().GetName().str();
        const float thickness = plate.GetMaterial().GetThickness();
        const Files before = Installed();
        ASSERT_TRUE(step.run()) << "the dialog did not show";
        EXPECT_EQ(Differences(before, Installed()), "");
        EXPECT_TRUE(boxes.empty()) << LastBox();
        const KX_Platte& now = Doc().GetPlatte();
        EXPECT_EQ(now.GetWidth(), width);
        EXPECT_EQ(now.GetHeight(), height);
        EXPECT_EQ(now.GetMaterial().GetName().str(), material);
        EXPECT_EQ(now.GetMaterial().GetThickness(), thickness);
        ASSERT_EQ(ruler.GetModel().GetSnapLines().size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(ruler.GetModel().GetSnapLines()[i].Position, lines[i].Position);
    }
}

// Every number field of every settings page, given a text that is no number: OK refuses it with
// a message, the sheet stays on that page and the field keeps the focus; nothing is stored. The
// Overtook page's fields reach its table through New only, which refuses them alike.
TEST_P(Dialogs, EveryNumberFieldOfTheSettingsRefusesATextThatIsNoNumber) {
    for (int command : {ID_OPTIONS, ID_SERVICE, ID_ADVANCED}) {
        int pages = 1;
        for (int page = 0; page < pages; ++page) {
            for (int field = 0;; ++field) {
                SCOPED_TRACE("command " + std::to_string(command) + " page " +
                             std::to_string(page) + " field " + std::to_string(field));
                const Files before = Installed();
                bool more = false;
                ASSERT_TRUE(kxtest::WithSheet(*frame, command, [&](KX_PropertySheet& sheet) {
                    pages = sheet.GetPageCount();
                    ASSERT_TRUE(sheet.SetActivePage(page));
                    KX_PageWindow* window = sheet.GetPageWindow(page);
                    const std::vector<QLineEdit*> fields = NumberFields(*window);
                    if (field >= int(fields.size()))
                        return;
                    more = true;
                    QLineEdit* edit = fields[size_t(field)];
                    SCOPED_TRACE("control " + edit->objectName().toStdString());
                    boxes.clear();
                    kxtest::TypeOver(*edit, "2a5");
                    // A field that checks every change refuses the text as it is typed.
                    if (!boxes.empty()) {
                        EXPECT_NE(LastBox().find("Please enter"), std::string::npos);
                        EXPECT_EQ(QApplication::focusWidget(), edit);
                        EXPECT_NE(edit->text(), "2a5");
                        return;
                    }
                    const bool overtook = dynamic_cast<KX_PPOvertook*>(&sheet.GetPage(page));
                    if (overtook)
                        QTest::mouseClick(
                            qobject_cast<QPushButton*>(window->Control(KX_PPOvertook::kNew)),
                            Qt::LeftButton);
                    else
                        EXPECT_FALSE(sheet.PressOk());
                    EXPECT_TRUE(sheet.isVisible());
                    EXPECT_EQ(sheet.GetActiveIndex(), page);
                    EXPECT_EQ(QApplication::focusWidget(), edit);
                    EXPECT_EQ(edit->text(), "2a5");
                    ASSERT_FALSE(boxes.empty()) << "refused without a word";
                    EXPECT_NE(LastBox().find("Please enter"), std::string::npos) << LastBox();
                }));
                EXPECT_EQ(Differences(before, Installed()), "");
                if (!more)
                    break;
            }
        }
    }
}

// Plate setup, a marker and a snap line: every number field of each, given a text that is no
// number, is refused at OK with a message, the dialog stays open and the field keeps the focus;
// the plate and the files are as they were.
TEST_P(Dialogs, EveryNumberFieldOfThePlateDialogsRefusesATextThatIsNoNumber) {
    struct Opened {
        const char* name;
        std::function<bool(const std::function<void(QDialog&, int okId)>&)> open;
    };
    const std::vector<Opened> dialogs = {
        {"plate setup",
         [&](const std::function<void(QDialog&, int)>& act) {
             return InDialog<KX_PlatteSetupDlg>([&] { Run(ID_PLATE_SETUP); },
                                                [&](KX_PlatteSetupDlg& d) { act(d, kDialogOk); });
         }},
        {"marker",
         [&](const std::function<void(QDialog&, int)>& act) {
             return InDialog<KX_MarkerPosDlg>(
                 [&] { Run(ID_ADD_MARKER); },
                 [&](KX_MarkerPosDlg& d) { act(d, KX_MarkerPosDlg::kOkId); });
         }},
        {"snap line",
         [&](const std::function<void(QDialog&, int)>& act) {
             return InDialog<KX_SnapLineDlg>(
                 [&] { OpenSnapLine(); },
                 [&](KX_SnapLineDlg& d) { act(d, KX_SnapLineDlg::kOkId); });
         }},
    };
    for (const Opened& dialog : dialogs) {
        for (int field = 0;; ++field) {
            SCOPED_TRACE(std::string(dialog.name) + " field " + std::to_string(field));
            const Files before = Installed();
            const int markers = Doc().GetMarkers().GetSize();
            bool more = false;
            ASSERT_TRUE(dialog.open([&](QDialog& d, int okId) {
                const std::vector<QLineEdit*> fields = NumberFields(d);
                if (field >= int(fields.size()))
                    return;
                more = true;
                QLineEdit* edit = fields[size_t(field)];
                kxtest::TypeOver(*edit, "2a5");
                boxes.clear();
                // The snap line dialog's warning is its own box, answered as it shows.
                kxtest::ModalAnswers answers({kxtest::Take<QMessageBox>(
                                                 [&](QMessageBox& box) {
                                                     boxes.push_back(box.text().toStdString());
                                                     box.button(QMessageBox::Ok)->click();
                                                 },
                                                 "the dialog's own warning")},
                                             500);
                QTest::mouseClick(d.findChild<QPushButton*>(QString::number(okId)), Qt::LeftButton);
                EXPECT_TRUE(d.isVisible()) << "the text was taken";
                ASSERT_FALSE(boxes.empty()) << "refused without a word";
                // The dialog's focus, which it takes back as its warning closes.
                EXPECT_EQ(d.focusWidget(), edit);
            }));
            EXPECT_EQ(Differences(before, Installed()), "");
            EXPECT_EQ(Doc().GetMarkers().GetSize(), markers);
            if (!more)
                break;
        }
    }
}

// The Materials dialog: the thickness and every number cell of the grid refuse a text that is
// no number, and the thickness one below its limit, with a message; the field (the cell's
// editor) keeps the focus and the dialog stays open, whether OK (Enter) or Save was pressed;
// the material file is as it was.
TEST_P(Dialogs, TheMaterialsDialogRefusesWhatItsFieldsCannotTake) {
    const Files before = Installed();
    ASSERT_TRUE(InLibraryDialog(
        "ZUI_MaterialDlg", [&] { Run(ID_MATERIAL_SETUP); },
        [&](QDialog& d) {
            auto* thickness = d.findChild<QLineEdit*>(QString::number(kMaterialThickness));
            ASSERT_NE(thickness, nullptr);
            auto* save = d.findChild<QPushButton*>(QString::number(kMaterialSave));
            ASSERT_NE(save, nullptr);
            const QString shown = thickness->text();
            for (const char* typed : {"2a5", "-3"}) {
                for (bool enter : {true, false}) {
                    SCOPED_TRACE(std::string("thickness ") + typed + (enter ? " Enter" : " Save"));
                    kxtest::TypeOver(*thickness, typed);
                    boxes.clear();
                    if (enter)
                        QTest::keyClick(thickness, Qt::Key_Return);
                    else
                        QTest::mouseClick(save, Qt::LeftButton);
                    EXPECT_TRUE(d.isVisible());
                    ASSERT_EQ(boxes.size(), 1u) << LastBox();
                    EXPECT_NE(LastBox().find("Please enter a number"), std::string::npos);
                    EXPECT_EQ(d.focusWidget(), thickness);
                    EXPECT_EQ(thickness->text().toStdString(), typed);
                }
            }
            kxtest::TypeOver(*thickness, shown.toStdString().c_str());

            // The cells of the first process, as the operator clicks them: down the grid to the
            // first cell that takes an edit, then along its line.
            QAbstractScrollArea* grid = nullptr;
            for (auto* area : d.findChildren<QAbstractScrollArea*>())
                if (area->objectName() == QString::number(kMaterialGrid))
                    grid = area;
            ASSERT_NE(grid, nullptr);
            QWidget* cells = grid->viewport();
            // The open editor (one closed before may wait for its deletion, hidden).
            auto editorAt = [cells](QPoint at) -> QLineEdit* {
                // A click makes a cell current, a click on the current cell edits it.
                for (int click = 0; click < 2; ++click) {
                    QTest::mouseClick(cells, Qt::LeftButton, {}, at);
                    for (auto* editor :
                         cells->findChildren<QLineEdit*>(QString::number(kGridEditor)))
                        if (editor->isVisible())
                            return editor;
                }
                return nullptr;
            };
            int y = 2;
            QLineEdit* first = nullptr;
            for (; y < cells->height() && first == nullptr; y += 4)
                first = editorAt({cells->width() / 3, y});
            ASSERT_NE(first, nullptr) << "no cell took an edit";
            y = first->geometry().center().y();
            // Along the process's line with Tab, as the operator moves from cell to cell.
            int tried = 0;
            const int line = first->geometry().center().y();
            QLineEdit* editor = first;
            while (editor != nullptr && editor->geometry().center().y() == line && tried < 8) {
                const QString held = editor->text();
                ++tried;
                SCOPED_TRACE("cell holding " + held.toStdString());
                kxtest::TypeOver(*editor, "2a5");
                boxes.clear();
                QTest::keyClick(editor, Qt::Key_Return);
                EXPECT_TRUE(d.isVisible()) << "the text was dropped and the dialog closed";
                ASSERT_EQ(boxes.size(), 1u) << LastBox();
                EXPECT_NE(LastBox().find("Please enter"), std::string::npos) << LastBox();
                EXPECT_EQ(d.focusWidget(), editor);
                EXPECT_EQ(editor->text(), "2a5");
                // Tab and Save refuse it alike; the value held typed again ends the edit, and
                // Tab goes on to the next cell.
                QTest::keyClick(editor, Qt::Key_Tab);
                QTest::mouseClick(save, Qt::LeftButton);
                EXPECT_EQ(boxes.size(), 3u) << LastBox();
                EXPECT_EQ(d.focusWidget(), editor);
                EXPECT_EQ(editor->text(), "2a5");
                kxtest::TypeOver(*editor, held.toStdString().c_str());
                QTest::keyClick(editor, Qt::Key_Tab);
                EXPECT_EQ(boxes.size(), 3u) << LastBox();
                ASSERT_TRUE(d.isVisible());
                QLineEdit* next = nullptr;
                for (auto* open : cells->findChildren<QLineEdit*>(QString::number(kGridEditor)))
                    if (open->isVisible())
                        next = open;
                editor = next;
            }
            EXPECT_GE(tried, 3) << "the process's number cells";
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
    EXPECT_EQ(Differences(before, Installed()), "");
}

INSTANTIATE_TEST_SUITE_P(, Dialogs,
                         ::testing::Values(Installation{2, false}, Installation{2, true}),
                         InstallationName);

} // namespace
