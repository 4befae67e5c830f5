#pragma once

#include <memory>
#include <string>

namespace kxtest {

// An application object of type A started as "manager [file]". The command line must outlive the
// application, so it is kept here: one application at a time.
template <class A> std::unique_ptr<A> MakeManagerApp(const std::string& file = "") {
    static int argc;
    static char name[] = "manager";
    static std::string path;
    static char* argv[3];
    path = file;
    argv[0] = name;
    argv[1] = path.empty() ? nullptr : path.data();
    argv[2] = nullptr;
    argc = path.empty() ? 1 : 2;
    return std::make_unique<A>(argc, argv);
}

} // namespace kxtest
