# The local-motion-compensation words of the TF images of IPE 480 and 680 (0x178 to 0x188).
  reg lmcExp {
    bits 0-4 IRREG_MANTISSA default=0
    bits 5-9 IRREG_EXPONENT default=4
    bits 10-14 CONF_MANTISSA default=0
    bits 15-19 CONF_EXPONENT default=31
    bits 20 LMC_FROM_PASS2 default=0
    bits 21 LMC_PASS0_ENABLE default=0
  }
  reg lmcSad {
    bits 0-7 SAD_C2 default=0
    bits 8-15 SAD_C1 default=30
    bits 16-23 DEFAULT_SAD_C2 default=0
    bits 24-31 DEFAULT_SAD_C1 default=10
  }
  reg lmcLimits {
    bits 0-5 MAX_Y default=63
    bits 6-11 MAX_X default=63
    bits 12-16 SMOOTHNESS_A default=16
    bits 17-24 SMOOTHNESS_M default=0
  }
  reg lmCropVer {
    bits 0-20 REST default=0
    bits 21-24 LMCROPAFTERUPSCALE_BOTTOM default=0 check=oneof(0,2,4,6,8,10,12,14)
    bits 25-28 LMCROPAFTERUPSCALE_TOP default=0 check=oneof(0,2,4,6)
  }
  reg lmCropHor {
    bits 0-17 REST default=0
    bits 18-21 LMCROPAFTERUPSCALE_RIGHT default=0 check=oneof(0,2,4,6,8,10,12,14)
    bits 22-25 LMCROPAFTERUPSCALE_LEFT default=0 check=oneof(0,2,4,6)
  }
  order * lmCropHor.LMCROPAFTERUPSCALE_LEFT lmCropHor.LMCROPAFTERUPSCALE_RIGHT
  order lmCropVer.LMCROPAFTERUPSCALE_TOP lmCropVer.LMCROPAFTERUPSCALE_BOTTOM
