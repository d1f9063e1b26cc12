#pragma once
// The motion and multi-frame paths of ZeRur in one include: ICA validity check, domain changes,
// MCTF and MFNR transforms, GMO, HFR and alignment fusion, ZIR computations and the DMM switch,
// motion indication, LRME transform estimation and the entry points of absent hardware paths.
#include "zerur/warp/zerurabsent.h"
#include "zerur/warp/zerurdomainchange.h"
#include "zerur/warp/zerurgmo.h"
#include "zerur/warp/zerurhfr.h"
#include "zerur/warp/zerurlrme.h"
#include "zerur/warp/zerurmctf.h"
#include "zerur/warp/zerurmotionind.h"
#include "zerur/warp/zerurvalidity.h"
#include "zerur/warp/zerurzir.h"
