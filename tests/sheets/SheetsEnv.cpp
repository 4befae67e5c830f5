/*
 * Provides the environment the sheet tests run in: a program directory holding the English
 * language file and a settings file built from a fixed engraver-type table plus text each test
 * supplies. Settings and catalogue are loaded from that file, a sheet context is built around the
 * fake frame, and a message-box handler records each text shown. Open builds and shows one sheet
 * at a time, and the helpers then find controls by id on its active page and drive them as a user
 * would. The fake graver records each command as text, or throws when failWith is set, and the
 * destructor undoes the global state in reverse.
 */
#include "SheetsEnv.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "settings/KX_WorkingArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <algorithm>

namespace kxtest {

// Three engraver types and two lens entries, written into every settings file; tests pick a type
// with EngraverType=0, 1 or 2.
const char* const kSheetTypes =
    "[EngraverTypes]\nEngraverCount=3\n"
    "0=Alpha/1.5/1/2/3/-5+40/-6+40/0+20/4/5/6/7/80/30/5+150/759/444/6.35\n"
    "1=Beta/2.5/-1/-2/-3/5+40/6+40/1+20/1/2/3/4/120/50/10+150/600/300/6.35\n"
    "2=Vantor Etchline/1/0/0/0/-10+10/-10+10/0+30/9/9/9/9/60/20/0+0/300/200/2.54\n"
    "[LENSTYPES]\nLensCount=2\n0=38.1\n1=50.8\n";

// When failWith holds a value, each send throws a KX_Exception carrying it instead of recording.
// Otherwise the command is recorded as text, for example "CheckStatus 5".
void FakeGraver::SendCheckStatus(std::int32_t value) {
    if (failWith)
        throw KX_Exception(*failWith, "E_INVALID_TRANSMISSION_STATE");
    sent.push_back("CheckStatus " + std::to_string(value));
}

void FakeGraver::SendSingleSetting(std::int32_t value) {
    if (failWith)
        throw KX_Exception(*failWith, "E_INVALID_TRANSMISSION_STATE");
    sent.push_back("SingleSetting " + std::to_string(value));
}

void FakeGraver::SendLaserSettings(std::int32_t tickle, std::uint8_t power, std::uint8_t x,
                                   std::uint8_t y, std::uint8_t v, std::uint8_t k,
                                   std::int32_t delay) {
    if (failWith)
        throw KX_Exception(*failWith, "E_INVALID_TRANSMISSION_STATE");
    // The uint8_t arguments go through std::to_string as integers, so they appear as numbers, not
    // as characters.
    sent.push_back("LaserSettings " + std::to_string(tickle) + " " + std::to_string(power) + " " +
                   std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(v) + " " +
                   std::to_string(k) + " " + std::to_string(delay));
}

bool FakeFrame::Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// advanced is appended after ApplicationPath inside [AdvancedSetup], and user inside [UserSetup],
// so tests add keys such as EngraverType=2 to the right section. The file is written before
// KX_Settings loads it.
SheetsEnv::SheetsEnv(const std::string& advanced, const std::string& user) {
    KX_WorkingArea::Reset();
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/english.ini",
                               files.ProgramFile("english.ini"));
    files.WriteRawSettings(std::string("[Status]\nRunning=1\n") + kSheetTypes + "[UserSetup]\n" +
                           user + "[AdvancedSetup]\nApplicationPath=" + files.ProgramDir() + "\n" +
                           advanced);
    catalogue = std::make_unique<KX_Catalogue>(files.ProgramDir());
    settings = std::make_unique<KX_Settings>(*catalogue, files.ProgramDir());
    settings->Load("KORVEX5.INI");
    context =
        std::make_unique<KX_SheetContext>(KX_SheetContext{*settings, *catalogue, nullptr, &frame});
    // English is chosen after the language file has been copied into the program directory.
    TheLangIni().SetLanguageDir(files.ProgramDir());
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    m_previous = platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, unsigned style) {
            messages.push_back(text);
            return platform::DefaultAnswer(style);
        });
}

SheetsEnv::~SheetsEnv() {
    // The sheet is destroyed first, while the handler and the language are still in place; then
    // the previous handler is restored and the global state is reset.
    m_sheet.reset();
    platform::SetMessageBoxHandler(m_previous);
    TheLangIni().Close();
    KX_WorkingArea::Reset();
}

// Each call replaces the previous sheet. Showing, activating and processing events first makes the
// sheet active before any page change; page 0 is the page it opens on.
KX_PropertySheet& SheetsEnv::Open(KX_SheetKind kind, int page) {
    m_sheet = KX_BuildSheet(kind, *context);
    m_sheet->show();
    m_sheet->activateWindow();
    QApplication::setActiveWindow(m_sheet.get());
    QApplication::processEvents();
    if (page != 0)
        m_sheet->SetActivePage(page);
    return *m_sheet;
}

KX_PageWindow& SheetsEnv::Page() {
    return *m_sheet->GetPageWindow(m_sheet->GetActiveIndex());
}

QLineEdit& SheetsEnv::Edit(int id) {
    // Throws when the id on the active page is not a line edit.
    auto* edit = qobject_cast<QLineEdit*>(Page().Control(id));
    if (!edit)
        throw std::runtime_error("no edit field " + std::to_string(id));
    return *edit;
}

std::string SheetsEnv::Text(int id) {
    return Page().GetText(id);
}

void SheetsEnv::Type(int id, const std::string& text) {
    QLineEdit& edit = Edit(id);
    // Focus and selection come first, so the key clicks go to this field and overwrite its text.
    edit.setFocus();
    // The first key replaces the selected text, as when the user types over it.
    edit.selectAll();
    QTest::keyClicks(&edit, QString::fromStdString(text));
}

void SheetsEnv::Put(int id, const std::string& text) {
    // No focus change and no key events: the text changes as if set by code.
    Edit(id).setText(QString::fromStdString(text));
}

void SheetsEnv::Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(Page().Control(id));
    if (!button)
        throw std::runtime_error("no button " + std::to_string(id));
    button->click();
}

void SheetsEnv::Select(int id, int index) {
    QWidget* control = Page().Control(id);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand. Lists get a real click on the item's rectangle, and any other control is
    // left unchanged.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        QListWidgetItem* item = list->item(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }
}

} // namespace kxtest
