#pragma once

#include "jobs/KX_JobErrors.h"
#include "jobs/KX_TaggedFile.h"

#include <cstdint>
#include <optional>
#include <string>

class KX_Job;

// Turns a spooled job file into the settings of a job: the header keywords the print driver
// writes, the material from the catalogue, the workpiece settings and the job's fields.
class KX_JobLoader : public KX_TaggedFile {
public:
    // Reads directory + fileName. The bitmap is only counted (its place is all a job needs).
    KX_JobLoader(const std::string& directory, const std::string& fileName);
    ~KX_JobLoader() override = default;

    // Parses the file and reads the header keywords of every record; closes the file. False
    // when the file gave no record or was not read whole (stopping at the blob, when asked
    // for, counts as whole). A number outside its field's range (Resolution and the layer
    // count 16 bits, Quantity 32 bits, a size that is negative or no finite float) throws
    // KX_Exception kx_code::kJobFormat with the record as its detail.
    bool ParseHeader();
    // ParseHeader, then the material, the workpiece settings and the job's fields. False at
    // the first step that fails (the job is then not usable): among them a resolution of 0 or
    // below, a Layer job without layers, a file name that is not bare. When neither the
    // header's material nor a default material exists, GetErrorText holds the message for the
    // caller to show (the language text E_JOBLOADER_MATERIAL_NOTDEFINED, a line break and the
    // material name).
    bool ApplyToJob(KX_Job& job);
    // What the last ApplyToJob or LoadJob reports to the user; "" when it reports nothing.
    const std::string& GetErrorText() const { return m_errorText; }
    // ApplyToJob, then attaches the job's bitmap from this file. Exceptions of the data file
    // pass on.
    bool LoadJob(KX_Job& job);
    // Appends copies of the drawing records, in file order; true when there was one.
    bool ReadGraphics(KX_TaggedRecordList& records);
    // The workpiece diameter that the file's <RotaryAttachment> gives (0 without a value); none
    // when the file asks for no rotary attachment or cannot be read. A plate file keeps only
    // whether a job is for the fixture: an opened plate takes the diameter from the job's file.
    static std::optional<float> ReadRotaryDiameter(const std::string& directory,
                                                   const std::string& fileName);

    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetJobName() const { return m_jobName; }
    const std::string& GetJobNumber() const { return m_jobNumber; }
    const std::string& GetMaterialName() const { return m_materialName; }
    const std::string& GetProcessMode() const { return m_processMode; }
    float GetSizeWidth() const { return m_sizeWidth; }
    float GetSizeHeight() const { return m_sizeHeight; }
    bool GetRotaryFlag() const { return m_rotaryFlag != 0; }
    float GetRotaryValue() const { return m_rotaryValue; }
    bool GetAutoPosition() const { return m_autoPosition != 0; }
    bool GetQuickPrint() const { return m_quickPrint != 0; }
    int16_t GetLayerCount() const { return m_layerCount; }
    float GetLayerStep() const { return m_layerStep; }
    int16_t GetResolution() const { return m_resolution; }
    int16_t GetCutLineKind() const { return m_cutLineKind; }
    bool GetCutLine() const { return m_cutLine != 0; }
    int16_t GetStampShoulder() const { return m_stampShoulder; }
    int32_t GetQuantity() const { return m_quantity; }

private:
    bool ParsedWhole() const;
    void ReadRecord(const KX_TaggedRecord& record);

    std::string m_directory;
    std::string m_fileName;
    std::string m_jobName;
    std::string m_jobNumber;
    std::string m_materialName;
    std::string m_processMode;
    std::string m_errorText;
    float m_sizeWidth = 0;
    float m_sizeHeight = 0;
    uint8_t m_rotaryFlag = 0;
    float m_rotaryValue = 0;
    uint8_t m_autoPosition = 0;
    uint8_t m_quickPrint = 0;
    int16_t m_layerCount = 0;
    float m_layerStep = 0;
    int16_t m_resolution = 0;
    int16_t m_cutLineKind = 0;
    uint8_t m_cutLine = 0;
    int16_t m_stampShoulder = 0;
    int32_t m_quantity = 1;
    const char* const m_drawingKeywords[5] = {"DrawLine", "DrawPolygon", "DrawRectangle",
                                              "DrawOval", "DrawCircle"};
};
