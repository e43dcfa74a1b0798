// Whether a person can see this run's windows: a run in session 0, or as the system account,
// shows them to nobody (a deployment tool's run as SYSTEM), so it acts as a silent one.
#pragma once

// Not session 0 and not the system account (LocalSystem).
bool IsInteractiveSession();

// The question, for a test that stands in for a run as the system account in session 0
// (every process is in session 1 under Wine). Null gives back the system's answer.
using InteractiveSessionQuestion = bool (*)();
void SetInteractiveSessionQuestion(InteractiveSessionQuestion question);
