/*
 * Declares the General options page, which is built from a control template and keeps the chosen
 * port, language index and two switch states until OK stores them.
 */
#pragma once

#include "sheets/KX_LangPropertyPage.h"

#include <string>

// Options page "General": serial port, display unit, language, network message and job
// information switches.
class KX_PPGeneral : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 200;
    static constexpr int kLanguage = 1110;
    static constexpr int kUnit = 1058;
    static constexpr int kPort = 1057;
    static constexpr int kForwardToNet = 1039;
    static constexpr int kPrintJobInfo = 1040;
    // The number of COM entries offered in the port list.
    static constexpr int kPortCount = 5;

    explicit KX_PPGeneral(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    void ApplyLanguage();

    // Held as the text of the port item, so names outside the COM list also fit.
    std::string m_port;
    // -1 stands for no language, which ApplyLanguage refuses to store.
    std::int32_t m_language = -1;
    std::int32_t m_forwardToNet = 0;
    std::int32_t m_printJobInfo = 0;
};
