// The archive readers of a workpiece, a workpiece array, a job and a job array on any bytes
// (the first byte picks the reader). A damaged archive throws a clear error; one that is
// accepted and written back reads back as the same record, byte for byte.
#include "FuzzTarget.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "tests/jobs/TestEnvironment.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_Werkstueck.h"
#include "platform/Archive.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One temporary folder for the whole process. It is static so that it outlives every fuzz call and
// the seeds' job files.
const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

// kKinds is the number of kinds and serves as the modulus for the first byte.
enum Kind : uint8_t { kWerkstueck, kWerkstueckArray, kJob, kJobArray, kKinds };

// An object of the kind with what its archive reader needs to live.
struct Holder {
    virtual ~Holder() = default;
    virtual void Serialize(platform::CArchive& ar) = 0;
};
// Holds a default-constructed object and serializes it directly.
template <class T> struct Plain : Holder {
    T object;
    void Serialize(platform::CArchive& ar) override { object.Serialize(ar); }
};
// The array holds job pointers, and this holder deletes every one of them.
struct Jobs : Holder {
    KX_JobArray array;
    ~Jobs() override {
        for (int i = 0; i < array.GetSize(); ++i)
            delete array.GetAt(i);
    }
    void Serialize(platform::CArchive& ar) override { array.Serialize(ar); }
};

// kJobArray, the default case, gets the holder that deletes its jobs.
std::unique_ptr<Holder> Make(Kind kind) {
    switch (kind) {
    case kWerkstueck:
        return std::make_unique<Plain<KX_Werkstueck>>();
    case kWerkstueckArray:
        return std::make_unique<Plain<KX_WerkstueckArray>>();
    case kJob:
        return std::make_unique<Plain<KX_Job>>();
    default:
        return std::make_unique<Jobs>();
    }
}

// The object read from the bytes, or nothing when the reader refused them.
std::unique_ptr<Holder> Load(Kind kind, std::string_view bytes) {
    std::unique_ptr<Holder> holder = Make(kind);
    try {
        platform::CArchive ar(bytes);
        holder->Serialize(ar);
    } catch (const platform::ArchiveException& e) {
        if (std::getenv("KX_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", e.what());
        return nullptr;
    } catch (const KX_Exception& e) {
        if (std::getenv("KX_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: error %d\n", e.GetCode());
        return nullptr;
    }
    return holder;
}

// Close finishes the archive before the string is returned.
std::string Store(Holder& holder) {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    holder.Serialize(ar);
    ar.Close();
    return bytes;
}

// Points the archive path at the shared folder and adds one material named "Standard".
struct Environment {
    TestEnvironment env;
    Environment() {
        env.archivePath = Folder().str();
        env.materials.push_back(NamedMaterial("Standard"));
    }
};

} // namespace

// Empty input is ignored. The first byte modulo 4 picks the kind: for example, 6 gives kJob. An
// accepted record is stored, loaded again and stored again, and the second store must match the
// first byte for byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Built on the first call and kept for the rest of the run.
    static Environment environment;
    const Kind kind = Kind(data[0] % kKinds);
    std::unique_ptr<Holder> read = Load(kind, {reinterpret_cast<const char*>(data + 1), size - 1});
    if (!read)
        return 0;
    const std::string written = Store(*read);
    std::unique_ptr<Holder> again = Load(kind, written);
    KX_FUZZ_CHECK(again != nullptr);
    // The second store is compared with the first store, not with the fuzz input.
    KX_FUZZ_CHECK(Store(*again) == written);
    return 0;
}

// Writes two job files, a default one and a layered one without a bitmap. Each file is loaded once
// as a single job seed and once into the job array. Every seed starts with its kind byte, so it
// reaches the matching reader.
std::vector<std::string> kxfuzz::Seeds() {
    Environment environment;
    kxfix::WriteJobFile(Folder().file("a.tsf"), kxfix::JobContent{});
    kxfix::JobContent layered;
    layered.processMode = "Layer";
    layered.layerParameter = "3;0.5";
    layered.bitmap.reset();
    kxfix::WriteJobFile(Folder().file("b.tsf"), layered);

    std::vector<std::string> seeds;
    auto add = [&](Kind kind, Holder& holder) {
        seeds.push_back(std::string(1, char(kind)) + Store(holder));
    };
    Jobs jobs;
    for (const char* file : {"a.tsf", "b.tsf"}) {
        auto job = std::make_unique<Plain<KX_Job>>();
        KX_JobLoader loader(Folder().str(), file);
        loader.LoadJob(job->object);
        add(kJob, *job);
        jobs.array.Add(new KX_Job());
        KX_JobLoader again(Folder().str(), file);
        // Fills the job that was just appended.
        again.LoadJob(*jobs.array.GetAt(jobs.array.GetSize() - 1));
    }
    add(kJobArray, jobs);
    Plain<KX_Werkstueck> workpiece;
    add(kWerkstueck, workpiece);
    Plain<KX_WerkstueckArray> workpieces;
    workpieces.object.Add(std::make_unique<KX_Werkstueck>());
    workpieces.object.Add(std::make_unique<KX_Werkstueck>());
    add(kWerkstueckArray, workpieces);
    return seeds;
}
