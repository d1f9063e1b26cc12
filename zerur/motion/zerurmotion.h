#pragma once
// The motion and multi-frame paths of ZeRur in one include: ICA validity check, domain changes,
// MCTF and MFNR transforms, GMO, HFR and alignment fusion, ZIR computations and the DMM switch,
// motion indication, LRME transform estimation and the entry points of absent hardware paths.
#include "zerur/motion/zerurabsent.h"
#include "zerur/motion/zerurdomainchange.h"
#include "zerur/motion/zerurgmo.h"
#include "zerur/motion/zerurhfr.h"
#include "zerur/motion/zerurlrme.h"
#include "zerur/motion/zerurmctf.h"
#include "zerur/motion/zerurmotionind.h"
#include "zerur/motion/zerurvalidity.h"
#include "zerur/motion/zerurzir.h"
