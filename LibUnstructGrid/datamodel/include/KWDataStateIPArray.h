#pragma once

// The states of a database: counted entries (one reference each) whose owner
// back-pointer (KWDataState::SetOwner) is set to the database that holds the
// list. The state and database classes are completed where they are used.

#include "KWOArray.h"

class KWDataState;
class KWDatabase;

typedef KWAIP<KWDataState*, KWARC<KWDataState*>, KWDatabase*, KWAP<KWDataState*, KWDatabase*>> KWDataStateIPArray;
