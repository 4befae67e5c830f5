/*
 * Test double for KX_JobEnvironment that registers itself through Install in its constructor and
 * clears the registration in its destructor, so it must outlive the code under test and only one
 * should exist at a time. Tests fill the public fields first; the overrides return them, search
 * `materials`, and append every message, text and spool failure to the mutable logs that the test
 * reads afterwards.
 */
#pragma once

#include "jobs/KX_JobEnvironment.h"
#include "matlib/ZD_Material.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Settings and catalogue of a test, installed for the life of the object. Every message is
// recorded as "SECTION:KEY" (a fixed text as it stands) and answered as scripted: true for
// OK/Yes unless `answers` says otherwise for its key.
class TestEnvironment : public KX_JobEnvironment {
public:
    TestEnvironment() { KX_JobEnvironment::Install(this); }
    ~TestEnvironment() override { KX_JobEnvironment::Install(nullptr); }
    // Copying is deleted because a copy's destructor would also call Install(nullptr) and clear
    // the registration while the original still lives.
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    std::string GetArchivePath() const override { return archivePath; }
    int32_t GetLayerCount() const override { return layerCount; }
    int32_t GetUsableHeightUm() const override { return usableHeightUm; }
    int32_t GetCuttingBorderUm() const override { return cuttingBorderUm; }
    // `mode` is ignored, and the caller's `table` must hold at least levels.size() bytes; an empty
    // `levels` copies nothing and sets `count` to 0.
    void GetLevelTable(int mode, uint8_t* table, int& count) const override {
        (void)mode;
        std::copy(levels.begin(), levels.end(), table);
        count = static_cast<int>(levels.size());
    }
    // This is a linear search for an exact name match, so the first duplicate wins. The returned
    // pointer stays valid only while `materials` is not reallocated.
    const ZD_Material* FindMaterial(const std::string& name) const override {
        for (const ZD_Material& m : materials) {
            if (m.GetName().str() == name) {
                return &m;
            }
        }
        return nullptr;
    }
    const ZD_Material* GetDefaultMaterial() const override {
        const ZD_Material* standard = FindMaterial("Standard");
        // Picks "Standard" if present, otherwise the first material, and returns nullptr only when
        // the list is empty.
        return standard != nullptr || materials.empty() ? standard : &materials.front();
    }
    // Colour index i (its red byte) maps to process i + 1; white to 17.
    int FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const override {
        // An empty catalogue yields -1 for every colour.
        if (materials.empty()) {
            return -1;
        }
        // White is checked before the modulo. Otherwise 255 would give 255 % 16 + 1 = 16 instead
        // of 17.
        if (red == 255 && green == 255 && blue == 255) {
            return 17;
        }
        (void)green;
        (void)blue;
        // Only red counts, and the result is always in 1..16; for example, red 200 gives 200 % 16
        // + 1 = 9.
        return red % 16 + 1;
    }
    bool ShowMessage(const std::string& section, const std::string& key,
                     MessageKind kind) const override {
        (void)kind;
        // The message is recorded even when a scripted answer applies.
        messages.push_back(section + ":" + key);
        // Matching is on the key alone, not the section, and the first pair with that key decides.
        for (const auto& [k, answer] : answers) {
            if (k == key) {
                return answer;
            }
        }
        return true;
    }
    // Plain text shares the message log but carries no "SECTION:" prefix.
    void ShowText(const std::string& text) const override { messages.push_back(text); }
    // Records the file names only.
    void ReportSpoolFailure(const std::string& fileName, const std::string& reason) const override {
        (void)reason;
        failures.push_back(fileName);
    }

    std::string archivePath;
    int32_t layerCount = 0;
    int32_t usableHeightUm = 0;
    int32_t cuttingBorderUm = 0;
    std::vector<uint8_t> levels;
    std::vector<ZD_Material> materials;
    std::vector<std::pair<std::string, bool>> answers;
    // These logs are mutable because the const overrides must append to them.
    mutable std::vector<std::string> messages;
    mutable std::vector<std::string> failures;
};

inline ZD_Material NamedMaterial(const std::string& name) {
    ZD_Material m;
    m.SetName(name);
    return m;
}
