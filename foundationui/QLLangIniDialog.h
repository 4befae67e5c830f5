#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The key texts of a window's controls in walking order, kept so that a window that stays open
// (a bar, a property page) can be translated again after the language changed. An entry is
// absent for a control whose text was no key.
class QLLangIniTextList {
public:
    void Add(std::optional<std::string> text) { m_texts.push_back(std::move(text)); }
    size_t GetSize() const { return m_texts.size(); }
    const std::optional<std::string>& GetAt(size_t index) const { return m_texts[index]; }
    void RemoveAll() { m_texts.clear(); }

private:
    std::vector<std::optional<std::string>> m_texts;
};

// Base of the manager's dialogs. The dialog is built with key texts: its caption is the dialog
// key (":Options" or "Options"), control texts that begin with ':' are keys in the section
// "Dialog-" + dialog key, whose DialogHeader is the caption.
class QLLangIniDialog : public QDialog {
    Q_OBJECT
public:
    explicit QLLangIniDialog(int templateId, QWidget* parent = nullptr);

    int GetTemplateId() const { return m_templateId; }

    // Runs each time the dialog is shown; derived dialogs fill their controls and call this.
    virtual bool OnInitDialog();
    // Translates caption and controls when a language is set.
    void Translate();

    static std::unique_ptr<QLLangIniTextList> CollectControlTexts(QWidget* window);
    static void TranslateWindow(QWidget* window, const std::string& section,
                                const QLLangIniTextList& texts);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_templateId;
};
