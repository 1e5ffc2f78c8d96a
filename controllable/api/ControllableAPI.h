#pragma once

// All interfaces through which the framework's objects meet.

#include "controllable/api/ControllableTypes.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ValueConverter.h"
#include "controllable/api/ValueModifier.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/api/ParameterType.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterDef.h"
#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/api/AutomationHandle.h"
#include "controllable/api/AutomationNormalizer.h"
