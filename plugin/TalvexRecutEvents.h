// What the refreshes do to the chains of bendable edges, told to code that follows the drawing
// from one progress call to the next (the trajectory tests): a bend that goes and a bend that is
// made, in the order of the re-cut. A bend removed and another made in the same refresh can
// leave a chain with as many bends as before, so only these events say which bend is which.
//
// A run records them when its parameter set holds true under recordRecutsSwitch ("roll-back"
// must be false: with it on, the result shows verified drawings only). Before every progress
// call of the main cycle it then stores the events since the last one under recutsName, as
// RecutEvents, with positions as the result holds them; the receiver may take them out of the
// set.
#ifndef TALVEX_TALVEXRECUTEVENTS_H
#define TALVEX_TALVEXRECUTEVENTS_H

#include <tulip/Coord.h>

#include <vector>

struct RecutEvent {
  enum class Kind : unsigned char { bendRemoved, bendMade };
  Kind kind;
  // The input edge whose chain changed.
  unsigned int edge;
  // The bend's place among the chain's bends, from 0: before it went, or once it is made.
  unsigned int index;
  // Where the bend was when it went, or where it was made.
  tlp::Coord position;
};

using RecutEvents = std::vector<RecutEvent>;

constexpr const char* recordRecutsSwitch = "record re-cuts";
constexpr const char* recutsName = "ReCuts";

#endif
