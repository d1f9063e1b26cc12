# One AI modifier block of eight words (N: block digit, SCALE: default category-factor scale,
# TYPE: the block's struct type). Every block starts disabled.
  struct aiMod{{N}}cmd {{TYPE}} {
    reg aiMod{{N}}Cfg {
      bits 0 ENABLE default=0
      bits 8 BIT8 default=1
      bits 10-17 CAT_SCALE default={{SCALE}}
    }
    reg aiMod{{N}}LpfCfg {
      bits 0-7 C3 default=64 check=max(128)
      bits 8-14 C2 default=32 check=max(64)
    }
    reg aiMod{{N}}UsCfg0 {
      bits 0-9 LO default=168
      bits 16-31 HI default=1080
    }
    reg aiMod{{N}}UsCfg1 {
      bits 0-9 LO default=336
      bits 16-31 HI default=2160
    }
    reg aiMod{{N}}UsOutStartX {
      sbits 0-24 OUT_STARTX default=0 check=range(-16384,0)
    }
    reg aiMod{{N}}UsOutStartY {
      sbits 0-24 OUT_STARTY default=0 check=range(-16384,0)
    }
    reg aiMod{{N}}UsStepX {
      bits 0-16 STEP_X default=65536 check=oneof(32768,65536)
    }
    reg aiMod{{N}}UsStepY {
      bits 0-16 STEP_Y default=65536 check=oneof(32768,65536)
    }
  }
