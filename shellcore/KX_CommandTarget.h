#pragma once

#include "shellcore/KX_CmdUI.h"

#include <functional>
#include <vector>

// A receiver of commands with its own message map: for each command id a handler and an update
// handler, either of which may be missing. Targets are chained by KX_CommandRouter. Handlers run
// on the interface thread; a handler reports its own failures (they do not leave it).
class KX_CommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(KX_CmdUI&)>;

    virtual ~KX_CommandTarget() = default;

    // Runs the handler of `id`; false when this target has none.
    bool OnCommand(int id);
    // Runs the update handler of `id`; false when this target has none.
    bool OnUpdateCommand(KX_CmdUI& ui);
    bool HasHandler(int id) const;

protected:
    // Entries of the message map; the first entry of an id counts.
    void OnCmd(int id, Handler handler);
    void OnCmdRange(int first, int last, std::function<void(int)> handler);
    void OnUpdate(int id, UpdateHandler handler);
    void OnUpdateRange(int first, int last, UpdateHandler handler);

private:
    struct Entry {
        int first;
        int last;
        std::function<void(int)> handler;
        UpdateHandler update;
    };
    const Entry* Find(int id, bool update) const;

    std::vector<Entry> m_map;
};
