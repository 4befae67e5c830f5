/*
 * Holds the user and advanced setups and turns their mm and cm/s values into the integer units the
 * rest of the program uses. Load reads the user setup through the program directory and catalogue,
 * then the advanced setup. Save writes both inside one write batch and flushes the profile cache
 * afterwards. The unit getters multiply and truncate toward zero through KX_TruncateTo. Offsets,
 * usable size and the rotary divisor depend on the engraver type number, type 2 having no plate
 * offsets and a rotary factor drawn from its step size.
 */
#include "settings/KX_Settings.h"

#include "foundation/KX_SettingsFile.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/Profile.h"
#include "platform/ProfileStore.h"
#include "settings/KX_WorkingArea.h"

#include <cmath>
#include <cstring>

KX_Settings::KX_Settings(const KX_Catalogue& catalogue, const std::string& programDirectory)
    : m_catalogue(catalogue), m_programDirectory(programDirectory), m_advanced(catalogue) {}

void KX_Settings::Load(const char* file) {
    m_user.Read(m_programDirectory, m_catalogue);
    m_advanced.Read(file);
}

bool KX_Settings::Save(const char* file, std::string* why) {
    platform::ProfileWriteBatch::Failure failure;
    bool saved = false;
    {
        // One rewrite of each file for the whole save, not one per key.
        platform::ProfileWriteBatch batch;
        m_user.Write();
        m_advanced.Write(file, m_programDirectory);
        // Keys written by both setups are held until Commit; on failure it fills in the path and
        // error number of the file that failed.
        saved = batch.Commit(&failure);
    }
    // Runs after the batch scope has closed, so the flush follows the commit whether or not it
    // succeeded.
    platform::WritePrivateProfileString(nullptr, nullptr, nullptr, kx_settings_file::kSettingsFile);
    if (!saved && why)
        *why = failure.path + ": " + std::strerror(failure.error);
    return saved;
}

std::int32_t KX_Settings::GetCuttingBorderUm() const {
    // mm to micrometres with truncation: 2.5 gives 2500, 0.0004 gives 0.
    return KX_TruncateTo<std::int32_t>(m_user.cuttingBorder * 1000.0);
}

std::int32_t KX_Settings::GetZProgressUm() const {
    return KX_TruncateTo<std::int32_t>(m_user.zProgress * 1000.0);
}

void KX_Settings::GetCorrection(float& accel, std::int32_t& k1, std::int32_t& k2,
                                std::int32_t& k3) const {
    accel = m_advanced.accel;
    k1 = m_advanced.corrK1;
    k2 = m_advanced.corrK2;
    k3 = m_advanced.corrK3;
}

void KX_Settings::SetCorrection(float accel, std::int32_t k1, std::int32_t k2, std::int32_t k3) {
    m_advanced.accel = accel;
    m_advanced.corrK1 = k1;
    m_advanced.corrK2 = k2;
    m_advanced.corrK3 = k3;
}

std::int32_t KX_Settings::GetMaxGraveVelocity() const {
    // Stored in cm/s; 12.5 gives 125000. SetMaxGraveVelocity divides back by the same factor.
    return KX_TruncateTo<std::int32_t>(m_advanced.maxGraveVelocity * 10000);
}

std::int32_t KX_Settings::GetMaxCutVelocity() const {
    return KX_TruncateTo<std::int32_t>(m_advanced.maxCutVelocity * 10000);
}

float KX_Settings::GetUksX(std::int32_t velocity) const {
    return m_advanced.GetOvertookTable().GetUksX(velocity);
}

float KX_Settings::GetUksY(std::int32_t velocity) const {
    return m_advanced.GetOvertookTable().GetUksY(velocity);
}

std::int32_t KX_Settings::GetUksXUm(std::int32_t velocity) const {
    return KX_TruncateTo<std::int32_t>(GetUksX(velocity) * 1000.0);
}

std::int32_t KX_Settings::GetUksYUm(std::int32_t velocity) const {
    return KX_TruncateTo<std::int32_t>(GetUksY(velocity) * 1000.0);
}

std::int32_t KX_Settings::GetOvershootUm(std::int32_t velocity, bool noMaximum) const {
    return m_advanced.GetOvertookTable().GetOvershootUm(velocity, noMaximum);
}

double KX_Settings::GetRotaryFactor() const {
    // Every type except 2 gets this fixed factor, whatever its step size.
    if (GetEngraverTypeNumber() != 2)
        return 0.022176;
    const double step = GetStepSize();
    // Step 0.01 gives 10.828; step 0 gives 0, so GetOffsetsUm then leaves y unchanged.
    return step != 0.0 ? 0.10828 / step : 0.0;
}

double KX_Settings::GetUsableWidth() const {
    // The offset is taken off both sides: plate width 300 with offset 5 leaves 290; type 2 keeps
    // the whole plate.
    double offset = UsesPlateOffsets() ? m_advanced.offsetX : 0.0;
    return TheWorkingArea().plateWidth - 2 * offset;
}

double KX_Settings::GetUsableHeight() const {
    double offset = UsesPlateOffsets() ? m_advanced.offsetY : 0.0;
    return TheWorkingArea().plateHeight - 2 * offset;
}

std::int32_t KX_Settings::GetUsableWidthUm() const {
    return KX_TruncateTo<std::int32_t>(GetUsableWidth() * 1000);
}

std::int32_t KX_Settings::GetUsableHeightUm() const {
    return KX_TruncateTo<std::int32_t>(GetUsableHeight() * 1000);
}

double KX_Settings::GetRotaryDivisor(const KX_RotaryFixture& fixture) const {
    return fixture.inUse ? GetRotaryFactor() * fixture.diameterMm : 0.0;
}

void KX_Settings::GetOffsetsUm(std::int32_t& x, std::int32_t& y) const {
    GetOffsetsUm(x, y, GetRotaryFixture());
}

void KX_Settings::GetOffsetsUm(std::int32_t& x, std::int32_t& y,
                               const KX_RotaryFixture& fixture) const {
    x = KX_TruncateTo<std::int32_t>(m_advanced.offsetX * 1000.0);
    y = KX_TruncateTo<std::int32_t>(m_advanced.offsetY * 1000.0);
    // Type other than 2 with a 50 mm fixture: divisor 0.022176 × 50 = 1.1088, and y = 5000 becomes
    // 4509.
    const double divisor = GetRotaryDivisor(fixture);
    // Without a diameter or a factor there is no rotary scale to apply.
    if (divisor != 0.0 && std::isfinite(divisor))
        y = KX_TruncateTo<std::int32_t>(y / divisor);
}

std::int32_t KX_Settings::GetOffsetZUm() const {
    return KX_TruncateTo<std::int32_t>(m_advanced.offsetZ * 1000.0);
}

std::int32_t KX_Settings::GetFocusOffsetUm() const {
    return KX_TruncateTo<std::int32_t>(m_user.GetFocusOffset() * 1000);
}

std::int32_t KX_Settings::GetFocalLengthZUnits() const {
    // Focal length in mm times 1000 gives micrometres, then divided by the working area's
    // zUnitFactor and truncated.
    return KX_TruncateTo<std::int32_t>(m_user.GetLens().GetFocalLength() * 1000 /
                                       TheWorkingArea().zUnitFactor);
}

void KX_Settings::GetLevelTable(int mode, std::uint8_t* table, int& count) {
    static const std::uint8_t kMode2[] = {0, 1, 2, 3, 4, 4, 5, 5, 6,  6,  7,  7,
                                          7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 11, 11};
    static const std::uint8_t kMode1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static const std::uint8_t kOther[] = {0, 1, 3, 5, 7, 9, 11};
    // The caller's table must hold at least 24 bytes, as mode 2 copies all of kMode2.
    const std::uint8_t* source = mode == 2 ? kMode2 : mode == 1 ? kMode1 : kOther;
    count = mode == 2 ? int(sizeof kMode2) : mode == 1 ? int(sizeof kMode1) : int(sizeof kOther);
    std::memcpy(table, source, std::size_t(count));
}
