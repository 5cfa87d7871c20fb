#pragma once

// Everything of the COM and Automation layer at once.
#include "com/Bstr.h"
#include "com/ClassTable.h"
#include "com/ComTypes.h"
#include "com/ConnectionPoint.h"
#include "com/Dispatch.h"
#include "com/EnumVariant.h"
#include "com/ErrorInfo.h"
#include "com/Guid.h"
#include "com/OleDate.h"
#include "com/SafeArray.h"
#include "com/TypeDescription.h"
#include "com/Unknown.h"
#include "com/Variant.h"
