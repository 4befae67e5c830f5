/*
 * Tests how the command router offers a command along a route that runs from view to document,
 * child, frame and application. Each `Route` holds five recording targets that share one log, plus
 * a router whose route is built by a lambda over them. Each case gives some targets handlers
 * through pointers to members, then checks whether `Execute` ran a handler and which one, or what
 * `Update` decided about enabling and checking.
 */
#include "shellcore/KX_CommandRouter.h"
#include "shellcore/KX_CommandTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that records the commands it ran under its name.
class Target : public KX_CommandTarget {
public:
    Target(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void Handles(int id) {
        // The handler appends "name:id" to the shared log, so a case can check which target ran by
        // a single string.
        OnCmd(id, [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); });
    }
    void Updates(int id, std::function<void(KX_CmdUI&)> update) { OnUpdate(id, std::move(update)); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

struct Route {
    std::vector<std::string> log;
    Target view{"view", log}, document{"document", log}, child{"child", log}, frame{"frame", log},
        app{"app", log};
    bool childOpen = true;
    // The router calls this lambda to get the route, and it reads `childOpen` then, so changing
    // `childOpen` after construction changes the route.
    KX_CommandRouter router{[this] {
        std::vector<KX_CommandTarget*> route;
        if (childOpen)
            route = {&view, &document, &child};
        else
            route = {nullptr, nullptr, nullptr};
        route.push_back(&frame);
        route.push_back(&app);
        return route;
    }};
};

TEST(CommandRouter, OffersACommandToViewDocumentChildFrameAndApplicationInThatOrder) {
    struct Case {
        std::vector<Target Route::*> handlers;
        bool childOpen;
        std::string ran;
    };
    // The fourth case has handlers on app, frame and view but no child, so the view's slot is null
    // and the frame runs first ("frame:7"). The last case has no handlers, so `Execute` returns
    // false and the log stays empty.
    const Case cases[] = {
        {{&Route::app, &Route::frame, &Route::child, &Route::document, &Route::view},
         true,
         "view:7"},
        {{&Route::app, &Route::frame, &Route::child, &Route::document}, true, "document:7"},
        {{&Route::app, &Route::frame, &Route::child}, true, "child:7"},
        {{&Route::app, &Route::frame, &Route::view}, false, "frame:7"},
        {{&Route::app, &Route::document}, false, "app:7"},
        {{}, true, ""},
    };
    for (const Case& c : cases) {
        Route r;
        r.childOpen = c.childOpen;
        for (auto member : c.handlers)
            (r.*member).Handles(7);
        bool ran = r.router.Execute(7);
        EXPECT_EQ(ran, !c.ran.empty());
        EXPECT_EQ(r.log,
                  c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
    }
}

TEST(CommandRouter, UpdateHandlersDecideAndACommandNobodyHandlesStaysDisabled) {
    Route r;
    r.app.Handles(1);                                           // handled, no update handler
    r.frame.Updates(2, [](KX_CmdUI& ui) { ui.Enable(false); }); // update only, disabled
    r.app.Handles(2);
    r.frame.Updates(3, [](KX_CmdUI& ui) { ui.ContinueRouting(); }); // passes on: nobody handles
    r.frame.Updates(4, [](KX_CmdUI& ui) { ui.ContinueRouting(); }); // passes on to a handler
    r.document.Handles(4);
    r.view.Updates(5, [](KX_CmdUI& ui) { ui.SetCheck(true); }); // checks, leaves enabling
    r.view.Handles(5);
    r.child.Updates(6, [](KX_CmdUI& ui) { ui.Enable(true); });  // enabled without a handler
    r.frame.Updates(6, [](KX_CmdUI& ui) { ui.Enable(false); }); // never asked: child decided

    struct Case {
        int id;
        bool enabled;
        std::optional<bool> checked;
    };
    // Command 3 continues past the frame's update and finds no handler, so it stays disabled.
    // `checked` stays empty unless an update sets it, as only 5 does.
    const Case cases[] = {{1, true, {}},   {2, false, {}}, {3, false, {}}, {4, true, {}},
                          {5, true, true}, {6, true, {}},  {99, false, {}}};
    for (const Case& c : cases) {
        KX_CmdUI ui = r.router.Update(c.id);
        EXPECT_EQ(ui.Enabled(), std::optional<bool>(c.enabled)) << c.id;
        EXPECT_EQ(ui.Checked(), c.checked) << c.id;
    }
    // Without the child window, the document's handler is out of the route.
    r.childOpen = false;
    // With the child closed, the document drops out of the route, so the frame's update continues
    // and finds no handler for 4.
    EXPECT_EQ(r.router.Update(4).Enabled(), std::optional<bool>(false));
}

} // namespace
