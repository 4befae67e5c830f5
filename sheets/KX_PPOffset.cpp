/*
 * Edits the plate offsets X, Y and Z, checked against the ranges of the current engraver type, and
 * can fill them from the laser head's position. OnSetActive reruns OnInitDialog, so every
 * activation reloads the stored offsets. For the type without offsets, OnInitDialog zeros and
 * disables the fields, and both DoDataExchange and OnOK skip them. A take-over writes the field
 * texts, then reads them back through validation.
 */
#include "sheets/KX_PPOffset.h"

#include "link/KX_ProtocolType.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

KX_PPOffset::KX_PPOffset(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Offset") {}

std::vector<KX_ControlTemplate> KX_PPOffset::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_OffsetX", 12, 18, 200, 20},
        {kOffsetX, K::Edit, "", 220, 14, 90, 26},
        {kUnitX, K::Label, "", 318, 18, 110, 20},
        {KX_IDC_STATIC, K::Label, ":S_OffsetY", 12, 54, 200, 20},
        {kOffsetY, K::Edit, "", 220, 50, 90, 26},
        {kUnitY, K::Label, "", 318, 54, 110, 20},
        {KX_IDC_STATIC, K::Label, ":S_OffsetZ", 12, 90, 200, 20},
        {kOffsetZ, K::Edit, "", 220, 86, 90, 26},
        {kUnitZ, K::Label, "", 318, 90, 110, 20},
        {kTakeOver, K::Button, ":B_OvertakeOffsets", 12, 132, 298, 28},
    };
}

bool KX_PPOffset::WithoutOffsets() {
    // This is read anew on each call, so a change of engraver type is seen at the next activation.
    return Settings().GetEngraverTypeNumber() == kTypeWithoutOffsets;
}

bool KX_PPOffset::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    if (WithoutOffsets()) {
        m_offsetX = m_offsetY = m_offsetZ = 0;
        // The zeros are shown by the UpdateData below, and the disabled fields cannot be edited.
        for (int id : {kOffsetX, kOffsetY, kOffsetZ})
            Controls().Enable(id, false);
    } else {
        Settings().GetOffsets(m_offsetX, m_offsetY);
        m_offsetZ = Settings().GetOffsetZ();
    }
    UpdateData(false);
    return true;
}

void KX_PPOffset::DoDataExchange(KX_DataExchange& dx) {
    // The disabled fields of a type without offsets hold 0 and are not checked.
    if (dx.IsSaving() && WithoutOffsets())
        return;
    const KX_EngraverType& type = Settings().GetEngraverType();
    // The ranges are taken from the type on every exchange, so a type change brings new limits.
    auto field = [](KX_Range<float> range) {
        return KX_FloatField{KX_FieldUnit::Length, "%6.2f", "%6.3f", double(range.low),
                             double(range.high)};
    };
    dx.Float(kOffsetX, m_offsetX, field(type.GetOffsetXRange()));
    dx.Float(kOffsetY, m_offsetY, field(type.GetOffsetYRange()));
    dx.Float(kOffsetZ, m_offsetZ, field(type.GetOffsetZRange()));
}

bool KX_PPOffset::OnSetActive() {
    // Values typed before leaving the page are dropped: the settings are shown again.
    OnInitDialog();
    Translate("PP_Offset");
    for (int id : {kUnitX, kUnitY, kUnitZ})
        Controls().SetText(id, LengthUnitText());
    return true;
}

void KX_PPOffset::OnCommand(int id, KX_Notify code) {
    // Only edits of the three offset fields mark the page modified; the take-over marks it itself.
    if (id == kTakeOver && code == KX_Notify::Clicked)
        OnTakeOverOffsets();
    else if (code == KX_Notify::Changed && (id == kOffsetX || id == kOffsetY || id == kOffsetZ))
        SetModified();
}

bool KX_PPOffset::OnOK() {
    if (!UpdateData(true))
        return false;
    // The zeros a type without offsets shows are no values of the operator's: the stored offsets
    // stay for the next engraver type that uses them.
    if (WithoutOffsets())
        return true;
    Settings().SetOffsets(m_offsetX, m_offsetY);
    Settings().SetOffsetZ(m_offsetZ);
    // The plate layout is requested only after new offsets are stored.
    RequestPlateLayout();
    return true;
}

void KX_PPOffset::OnTakeOverOffsets() {
    KX_SheetGraver* graver = Graver();
    // The warning is shown both for the type without offsets and for a missing or unconnected
    // graver.
    if (WithoutOffsets() || !graver || !graver->IsConnected()) {
        platform::MessageBox(Text("WARNINGS", "W_NOT_AVAILABLE_FOR_LASER_/_NOT_CONNECTED"),
                             kx_ddx::Caption(), platform::MB_OK | platform::MB_ICONQUESTION);
        return;
    }
    if (!Frame())
        return;
    float storedX = 0;
    float storedY = 0;
    Settings().GetOffsets(storedX, storedY);
    const float storedZ = Settings().GetOffsetZ();
    const KX_HeadPosition head = Frame()->GetLaserPosition();
    // The head position is scaled by 0.001 and added to the stored offset: stored X 10 with head.x
    // 2500 gives 12.5.
    double x = storedX + head.x * 0.001;
    double y = storedY + head.y * 0.001;
    // Z is taken over only for a graver speaking kProtocolWithZ; otherwise z stays 0.
    double z = graver->GetProtocolType() == kProtocolWithZ ? storedZ + head.z * 0.001 : 0.0;
    // Written with the decimals the field shows in its unit (three in inch).
    const char* format = "%.2f";
    if (m_unit == KX_UNIT_INCH) {
        // The sums are in mm, like the stored offsets, and are converted only for display.
        x *= KX_MM_TO_INCH;
        y *= KX_MM_TO_INCH;
        z *= KX_MM_TO_INCH;
        format = "%.3f";
    }
    Controls().SetText(kOffsetX, kx_ddx::FormatNumber(format, x));
    Controls().SetText(kOffsetY, kx_ddx::FormatNumber(format, y));
    // A zero or negative z leaves the Z field as it was.
    if (z > 0)
        Controls().SetText(kOffsetZ, kx_ddx::FormatNumber(format, z));
    // Reading the texts back validates them against the type's ranges and loads them into the
    // members.
    UpdateData(true);
    SetModified();
}
