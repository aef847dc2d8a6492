// session_worker.h: what the studio's worker child does: it builds the
// session from the recording once, then answers requests on it, each a JSON
// object in and a JSON object out.
//
// The requests ("request" names the kind):
//   {"request": "start"}   builds the session and plays the recording's
//                          steps; replies {"state": ...}
//   {"request": "play", "step": STEP LINE, "number": N}
//                          plays one more step, numbered N in messages (a
//                          nudge joining the step before keeps its number);
//                          replies {"state": ...}
//   {"request": "state"}   replies {"state": ...}
// A step the session refuses throws InputError: the worker sends back its
// message. A request of another kind, or one asked before "start", throws
// too.
//
// To add a request kind: write a function taking the SessionInChild, the
// request and the process::Child (mark where it is before calling into the
// module), returning the reply, and add it to `requestKinds` in
// session_worker.cpp; the parent asks it through Studio::query.
#pragma once

#include "process/worker.h"
#include "replay/scenario.h"

namespace studio {

// The handler for a worker child holding the session of `recording`.
process::Worker::Handler sessionHandler(replay::Scenario recording);

} // namespace studio
