// How much a finding weighs.
#pragma once

// A note tells what will happen and is no mistake: it leaves the exit code as it is.
enum class Severity { Note, Warning, Error };
