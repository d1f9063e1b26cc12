#pragma once
// What a generated module header needs: the module contract, the listing record and the
// descriptor types. Generated headers include only this.
#include <cstdint>

#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/plist.h"
#include "tuning/records/recorddesc.h"

class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;
