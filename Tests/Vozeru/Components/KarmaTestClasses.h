// The agent classes of the Karma script tests: a tester whose handlers record every physics
// event in globals, and a plain ground.
#pragma once

namespace KarmaTesting
{
// V and Q make vectors and rotations; X, Y, Z read a vector; the handlers count the events and
// keep the last arguments; Catch keeps the message of a caught error.
inline constexpr const char* kTester = "#Tester specializes Agent embeds Karma,Genome,Neural,Visual\n"
                                       "V = Vector.New\n"
                                       "Q = Quatn.New\n"
                                       "X = Vector.GetX\n"
                                       "Y = Vector.GetY\n"
                                       "Z = Vector.GetZ\n"
                                       "collisions = 0\n"
                                       "intrusions = 0\n"
                                       "arrivals = 0\n"
                                       "turns = 0\n"
                                       "flushOnCollision = false\n"
                                       "function Catch(message)\n"
                                       "    caught = message\n"
                                       "end\n"
                                       "function Try(f, arguments)\n"
                                       "    caught = nil\n"
                                       "    return call(f, arguments, 'x', Catch)\n"
                                       "end\n"
                                       "function SystemCollision(other, own, otherSegment, contacts)\n"
                                       "    collisions = collisions + 1\n"
                                       "    collider = other\n"
                                       "    ownSegment = own\n"
                                       "    colliderSegment = otherSegment\n"
                                       "    lastContacts = contacts\n"
                                       "    if flushOnCollision then Karma.FlushContactEvents() end\n"
                                       "end\n"
                                       "function SystemIntrusion(other, own, otherSegment, contacts)\n"
                                       "    intrusions = intrusions + 1\n"
                                       "    intruder = other\n"
                                       "    intrudedSegment = own\n"
                                       "end\n"
                                       "function SystemArrived(target)\n"
                                       "    arrivals = arrivals + 1\n"
                                       "    arrivedAt = target\n"
                                       "end\n"
                                       "function SystemTurned(target)\n"
                                       "    turns = turns + 1\n"
                                       "    turnedTo = target\n"
                                       "end\n";

// A plain agent whose class has no handlers and no counters, so script that reads collisions or
// calls Try belongs in a tester. V and Q are defined here again because the tests run their text
// against one agent's globals, and text run in the ground may build vectors and rotations too. The
// literals join into one string, so each needs its own \n: without it the second and third lines
// would run together as "Vector.NewQ = Quatn.New". The first line names the class and the
// components it embeds, here Karma alone.
inline constexpr const char* kGround = "#Ground specializes Agent embeds Karma\n"
                                       "V = Vector.New\n"
                                       "Q = Quatn.New\n";
} // namespace KarmaTesting
