/*
 * Translates dialogs built with key texts. Translate takes the caption as the dialog key and
 * replaces every control text that begins with ':' with its entry in that key's section. showEvent
 * runs it, through OnInitDialog, on every show the program itself asks for. For windows that stay
 * open, CollectControlTexts records the keys in walking order and TranslateWindow applies them by
 * position, so the controls must still be walked in the same order.
 */
#include "foundationui/QLLangIniDialog.h"

#include "foundation/QLLangIni.h"
#include "foundationui/QLControls.h"
#include "platform/CodePage.h"

#include <QShowEvent>

namespace {

bool IsKey(const std::string& text) {
    return !text.empty() && text[0] == ':';
}

void TranslateCaption(QWidget* window, const std::string& section) {
    std::string header = TheLangIni().GetText(section, "DialogHeader", false);
    if (!header.empty())
        window->setWindowTitle(platform::ToQString(header));
}

} // namespace

QLLangIniDialog::QLLangIniDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {}

bool QLLangIniDialog::OnInitDialog() {
    Translate();
    return true;
}

void QLLangIniDialog::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimized dialog; only
    // shows the program asks for run OnInitDialog again.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void QLLangIniDialog::Translate() {
    // With no language set, the key texts stay as they are.
    if (TheLangIni().GetLanguage() == QLLangIni::kNoLanguage)
        return;
    std::string key = platform::FromQString(windowTitle());
    // ":Options" and "Options" both give the section "Dialog-Options".
    if (IsKey(key))
        key.erase(0, 1);
    const std::string section = "Dialog-" + key;
    TranslateCaption(this, section);
    QLForEachControl(this, [&](QWidget* control) {
        std::string text = QLGetControlText(control);
        if (IsKey(text))
            QLSetControlText(control, TheLangIni().GetText(section, text, true));
        return true;
    });
}

std::unique_ptr<QLLangIniTextList> QLLangIniDialog::CollectControlTexts(QWidget* window) {
    auto list = std::make_unique<QLLangIniTextList>();
    QLForEachControl(window, [&](QWidget* control) {
        std::string text = QLGetControlText(control);
        // An absent entry keeps one slot for each visited control, so indices line up with the
        // later walk in TranslateWindow.
        list->Add(IsKey(text) ? std::optional<std::string>(text) : std::nullopt);
        return true;
    });
    return list;
}

void QLLangIniDialog::TranslateWindow(QWidget* window, const std::string& section,
                                      const QLLangIniTextList& texts) {
    TranslateCaption(window, section);
    size_t index = 0;
    QLForEachControl(window, [&](QWidget* control) {
        // When the list is shorter than the window's controls, the walk stops and the remaining
        // controls keep their text.
        if (index >= texts.GetSize())
            return false;
        if (const auto& text = texts.GetAt(index++))
            QLSetControlText(control, TheLangIni().GetText(section, *text, true));
        return true;
    });
}
