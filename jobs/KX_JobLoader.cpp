/*
 * Reads a spooled job file through the tagged-file parser and turns its header records into a job.
 * ParseHeader clears the record list, parses and closes the file, then hands each record without a
 * blob to ReadRecord, which stores keyword values in the loader's fields. The helpers in the
 * anonymous namespace throw when a number does not fit its field. ApplyToJob then combines those
 * fields with a catalogue material into a workpiece and the job's fields, and LoadJob adds the
 * bitmap's place in the file. ReadGraphics parses again and only collects the drawing records.
 */
#include "jobs/KX_JobLoader.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobErrors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Only leading white space is dropped; an all-blank value gives an empty string.
std::string TrimmedLeft(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n\v\f");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// A number that does not fit its field would make a silently different job (65636 dpi read as
// 100): the record is refused by name instead.
[[noreturn]] void RefuseRecord(const KX_TaggedRecord& record) {
    // The record, formatted with these brackets and separators, becomes the exception's detail, so
    // the message names the failing keyword.
    throw KX_Exception(kx_code::kJobFormat, kx_job::kKeyOutOfRange,
                       record.Format("<", ">", ":", ";"));
}

// Narrows value i to T. For example "40000" read as int16_t exceeds 32767 and refuses the record,
// while "abc" gives 0 and passes.
template <class T> T IntegerValue(const KX_TaggedRecord& record, int i) {
    // Decimal, leading white space skipped, 0 when it is no number.
    errno = 0;
    long value = std::strtol(record.GetValue(i).c_str(), nullptr, 10);
    // errno is cleared first because strtol sets it only on overflow. ERANGE catches values beyond
    // long itself; the limits catch those beyond T.
    if (errno == ERANGE || value < std::numeric_limits<T>::min() ||
        value > std::numeric_limits<T>::max()) {
        RefuseRecord(record);
    }
    return static_cast<T>(value);
}

// Refuses NaN, infinities and any magnitude float cannot hold, so the cast never yields an
// infinity: 1e39 is refused, 1e38 passes.
float FloatValue(const KX_TaggedRecord& record, int i) {
    double value = record.GetValueAsDouble(i);
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        RefuseRecord(record);
    }
    return static_cast<float>(value);
}

} // namespace

// The tag pair marks where the bitmap starts and ends, so the parser can later report its offset
// and length to LoadJob.
KX_JobLoader::KX_JobLoader(const std::string& directory, const std::string& fileName)
    : m_directory(directory), m_fileName(fileName) {
    SetPath(directory + fileName);
    AddTagPair({KX_BlobTaggedFile::StartTag, KX_BlobTaggedFile::EndTag});
    SetCountOnly(true);
}

// Any other status means the parse ended or failed before all the records were read.
bool KX_JobLoader::ParsedWhole() const {
    KX_ParseStatus status = GetParseStatus();
    return status == KX_ParseStatus::Complete || status == KX_ParseStatus::Stopped;
}

bool KX_JobLoader::ParseHeader() {
    // Clearing first keeps the records of an earlier parse, from ReadGraphics or an earlier
    // ParseHeader, from being read twice.
    GetRecords().clear();
    Parse();
    // The file is closed before the records are read, so a range exception from ReadRecord leaves
    // it closed.
    Close();
    if (GetRecords().empty() || !ParsedWhole()) {
        return false;
    }
    for (const KX_TaggedRecord& record : GetRecords()) {
        // Records that carry a blob are not read as keywords.
        if (record.GetBlobLength() == 0) {
            ReadRecord(record);
        }
    }
    return true;
}

// Every failure gives no value, including a name that is not bare and a range exception from
// ParseHeader. A caller therefore cannot tell an unreadable file from one without a rotary
// attachment.
std::optional<float> KX_JobLoader::ReadRotaryDiameter(const std::string& directory,
                                                      const std::string& fileName) {
    try {
        KX_JobLoader loader(directory, fileName);
        if (!KX_IsBareFileName(fileName) || !loader.ParseHeader() || !loader.GetRotaryFlag())
            return std::nullopt;
        return loader.GetRotaryValue();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Values are read from index 1, and each keyword checks the count against the highest index it
// uses. Unknown names change nothing.
void KX_JobLoader::ReadRecord(const KX_TaggedRecord& record) {
    const std::string& name = record.GetName();
    const int count = record.GetValueCount();
    auto text = [&](int i) { return TrimmedLeft(record.GetValue(i)); };
    auto real = [&](int i) { return FloatValue(record, i); };

    if (name == "RotaryAttachment") {
        // The keyword alone sets the flag; without a value the diameter keeps its earlier value.
        m_rotaryFlag = 1;
        if (count >= 1) {
            m_rotaryValue = real(1);
        }
    } else if (name == "AutoPosition") {
        m_autoPosition = 1;
    } else if (name == "QuickPrint") {
        m_quickPrint = 1;
    } else if (name == "LayerParameter") {
        // With fewer than two values the layer count stays 0, which ApplyToJob refuses for a Layer
        // job.
        if (count >= 2) {
            m_layerCount = IntegerValue<int16_t>(record, 1);
            m_layerStep = real(2);
        }
    } else if (name == "Size") {
        if (count >= 2) {
            m_sizeWidth = real(1);
            m_sizeHeight = real(2);
            // A side below 0 sizes no picture and no rectangle on the plate.
            if (m_sizeWidth < 0 || m_sizeHeight < 0) {
                RefuseRecord(record);
            }
        }
    } else if (count < 1) {
        // The keywords below need at least one value; without one the record is ignored and the
        // field keeps its value.
        return;
    } else if (name == "ProcessMode") {
        m_processMode = text(1);
    } else if (name == "Resolution") {
        m_resolution = IntegerValue<int16_t>(record, 1);
    } else if (name == "Cutline") {
        const std::string kind = text(1);
        // An unknown kind, for example "oval", leaves both cut-line fields unchanged. DrawCutLine
        // draws kind 2 as a circle and kind 1 as a rectangle.
        if (kind == "none") {
            m_cutLine = 0;
        } else if (kind == "rectangular" || kind == "circular" || kind == "optimized") {
            m_cutLine = 1;
            m_cutLineKind = kind == "rectangular" ? 1 : kind == "circular" ? 2 : 3;
        }
    } else if (name == "StampShoulder") {
        const std::string shoulder = text(1);
        // An unknown shoulder keeps the earlier value, 0 by default.
        if (shoulder == "steep" || shoulder == "medium" || shoulder == "flat") {
            m_stampShoulder = shoulder == "steep" ? 0 : shoulder == "medium" ? 1 : 2;
        }
    } else if (name == "MaterialName") {
        m_materialName = text(1);
    } else if (name == "JobName") {
        m_jobName = text(1);
    } else if (name == "JobNumber") {
        m_jobNumber = text(1);
    } else if (name == "Quantity") {
        // Values of 0 or below are kept here and raised to 1 by ApplyToJob.
        m_quantity = IntegerValue<int32_t>(record, 1);
    }
}

bool KX_JobLoader::ApplyToJob(KX_Job& job) {
    // Cleared first, so an earlier failure is not reported for this call.
    m_errorText.clear();
    // The bare-name check comes before parsing, so a name with a directory part never opens a
    // file.
    if (!KX_IsBareFileName(m_fileName) || !ParseHeader()) {
        return false;
    }

    const KX_JobEnvironment& environment = KX_JobEnvironment::Current();
    // A material the catalogue does not find falls back to the default material. The job fails
    // with a message only when that is missing too.
    const ZD_Material* material = environment.FindMaterial(m_materialName);
    if (material == nullptr) {
        material = environment.GetDefaultMaterial();
    }
    if (material == nullptr) {
        m_errorText = KX_JobEnvironment::UndefinedMaterialText(m_materialName);
        return false;
    }

    KX_Werkstueck workpiece;
    // An unrecognised process mode leaves the workpiece's own default process and engrave mode.
    if (m_processMode == "Standard") {
        workpiece.SetProcess(KX_Werkstueck::Standard);
    } else if (m_processMode == "Stamp") {
        workpiece.SetProcess(KX_Werkstueck::Stamp);
        workpiece.SetEngraveMode(0);
    } else if (m_processMode == "Relief") {
        workpiece.SetProcess(KX_Werkstueck::Relief);
        workpiece.SetEngraveMode(1);
    } else if (m_processMode == "Layer") {
        workpiece.SetProcess(KX_Werkstueck::Layer);
        workpiece.SetEngraveMode(2);
    }
    // Every pitch and pass count derives from these: without them the job is unusable.
    if (m_resolution <= 0 ||
        (workpiece.GetProcess() == KX_Werkstueck::Layer && m_layerCount <= 0)) {
        return false;
    }
    // The pitch in thousandths of an inch: 500 dpi gives 1000 / 500 = 2.0. The check above keeps
    // the divisor above 0.
    workpiece.SetResIndex(1000.0f / m_resolution);
    workpiece.SetWidthMM(m_sizeWidth);
    workpiece.SetHeightMM(m_sizeHeight);
    workpiece.SetName("");
    workpiece.SetAutoPosition(m_autoPosition != 0);
    workpiece.SetQuickPrint(m_quickPrint != 0);
    workpiece.SetAutoCut(m_cutLine != 0);
    // Without a cut line the workpiece keeps its own cut-line kind.
    if (m_cutLine != 0) {
        workpiece.SetCutLineKind(m_cutLineKind);
    }
    workpiece.SetLayers(m_layerCount, m_layerStep);
    workpiece.SetUseRotary(m_rotaryFlag != 0);
    if (m_rotaryFlag != 0) {
        workpiece.SetRotaryValue(m_rotaryValue);
    }
    workpiece.SetFlanke(m_stampShoulder);

    job.GetMaterial() = *material;
    job.GetWerkstueck() = workpiece;
    job.SetName(m_jobName);
    job.SetNumber(m_jobNumber);
    job.SetDataFileName(m_fileName);
    job.SetActive(true);
    // A quantity of 0 gives one copy and no multiple copies; 3 gives three copies with multiple
    // copies set.
    job.SetQuantity(std::max(1, m_quantity));
    job.SetMoreThanOneCopy(m_quantity > 1);
    return true;
}

bool KX_JobLoader::LoadJob(KX_Job& job) {
    if (!ApplyToJob(job)) {
        return false;
    }
    // A bitmap's tags without a bitmap between them, or one beyond what the job's offset
    // reaches, is a damaged file, not a job without a picture.
    bool tagged = false;
    for (const KX_TaggedRecord& record : GetRecords()) {
        // A record counts as a bitmap tag when its name equals the end name or begins with the
        // start name; rfind at position 0 tests the prefix.
        tagged = tagged || record.GetName() == KX_BlobTaggedFile::EndRecordName ||
                 record.GetName().rfind(KX_BlobTaggedFile::StartRecordName, 0) == 0;
    }
    // The offset is narrowed to 32 bits for AttachDataFile, so 3,000,000,000, which exceeds
    // 2,147,483,647, is a format error.
    if ((tagged && GetBlobOffset() == 0) || GetBlobOffset() > INT32_MAX) {
        throw KX_Exception(kx_code::kJobFormat, kx_job::kKeyWrongFormat);
    }
    job.AttachDataFile(m_directory, m_fileName, static_cast<int32_t>(GetBlobOffset()),
                       GetBlobLength());
    return true;
}

// Parses from the start again and copies each record whose name is one of the five drawing
// keywords. It appends to `records` without clearing them, and it reads the parse status nowhere.
bool KX_JobLoader::ReadGraphics(KX_TaggedRecordList& records) {
    GetRecords().clear();
    Parse();
    Close();
    bool found = false;
    for (const KX_TaggedRecord& record : GetRecords()) {
        if (std::find(std::begin(m_drawingKeywords), std::end(m_drawingKeywords),
                      record.GetName()) != std::end(m_drawingKeywords)) {
            records.push_back(record);
            found = true;
        }
    }
    return found;
}
