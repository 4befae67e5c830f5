#pragma once

#include "sheets/KX_LangPropertyPage.h"

#include <functional>
#include <string>

// Chooses a folder: true and the folder (ending in '/') when the user confirmed.
using KX_DirectoryChooser = std::function<bool(const std::string& title, std::string& folder)>;

// Options page "Directories": the archive, spool and work folders, shown and chosen with the
// three buttons (never typed). The spool folder must differ from the two others; folders are
// compared by their canonical paths, so another spelling of the same folder is found.
class KX_PPDirectories : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 201;
    static constexpr int kArchiveText = 1045;
    static constexpr int kSpoolText = 1046;
    static constexpr int kWorkText = 1049;
    static constexpr int kArchiveButton = 1035;
    static constexpr int kSpoolButton = 1044;
    static constexpr int kWorkButton = 1048;
    static constexpr std::size_t kMaxPath = 255;

    explicit KX_PPDirectories(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

    // The standard save-file dialog by default; tests give their own.
    void SetChooser(KX_DirectoryChooser chooser) { m_chooser = std::move(chooser); }

    // Whether two folders are the same folder (canonical paths; letter case counts).
    static bool SameFolder(const std::string& a, const std::string& b);

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    bool ChooseDirectory(std::string& folder);
    void OnArchive();
    void OnSpool();
    void OnWork();
    void Refuse(const char* key);
    void Take(std::string& member, const std::string& folder);

    std::string m_archive;
    std::string m_spool;
    std::string m_work;
    KX_DirectoryChooser m_chooser;
};
