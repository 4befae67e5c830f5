#pragma once

#include <cstdint>

// The transmission controller's state (KX_Trans owns and changes it; everyone else reads it).
enum class KX_TransState : int32_t {
    Closed = 0,   // no connection
    Idle = 1,     // connected, nothing being sent
    Paused = 2,   // a plate waits for Resume
    Sending = 3,  // a plate is being sent
    Stopping = 4, // the engraver was told to stop and has not settled yet
    Aborting = 5, // the engraver has settled; the next step ends the run
};
