# The two ALGM words of the TF images of IPE 680 and later.
  reg algmCtrl {
    bits 0 ALGM_ENABLE default=0
    bits 1 ALGM_FRAME_ABOVE_FIRST default=0
    bits 2 ALGM_FEW_FRAMES default=0
    bits 3 ALGM_LAST_OR_FEW_FRAMES default=0
  }
  reg algmLimits {
    bits 0-5 L0 default=0
    bits 6-11 L1 default=0
    bits 12-17 L2 default=0
    bits 18-23 L3 default=0
    bits 24-29 L4 default=0
  }
