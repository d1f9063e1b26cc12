# The ALGM words, the inverse of the luma A1 maximum and the four AI modifier blocks of the TF
# images of IPE 670, 780 and 880 (flag tf23: five PSF words before the blocks, two after). V: the
# image's suffix for the block types. The validator checks the blocks in the order 1, 2, 3, 0, the
# low-pass C2 before C3.
  use "tf_registers_algm.frag"
  reg invA1YMax {
    bits 0-9 INV_A1_Y_MAX_MINUS1 default=0
  }
  ?tf23 reg psfCfg0 {
  ?tf23   bits 0-9 VALUE default=960
  ?tf23 }
  ?tf23 reg psfCfg1 {
  ?tf23   bits 0-28 VALUE default=134237222
  ?tf23 }
  ?tf23 reg psfCfg2 {
  ?tf23   bits 0-15 VALUE default=16448
  ?tf23 }
  ?tf23 reg psfCfg3 {
  ?tf23   bits 0-30 VALUE default=67600
  ?tf23 }
  ?tf23 reg psfCfg4 {
  ?tf23   bits 0-11 VALUE default=1156
  ?tf23 }
  use "tf_registers_aimod.frag" N=0 SCALE=64 TYPE=TfAiMod0Cmd{{V}}
  use "tf_registers_aimod.frag" N=1 SCALE=128 TYPE=TfAiMod1Cmd{{V}}
  use "tf_registers_aimod.frag" N=2 SCALE=32 TYPE=TfAiMod2Cmd{{V}}
  use "tf_registers_aimod.frag" N=3 SCALE=32 TYPE=TfAiMod3Cmd{{V}}
  ?tf23 reg psfValue0 {
  ?tf23   bits 0-19 VALUE default=0
  ?tf23 }
  ?tf23 reg psfValue1 {
  ?tf23   bits 0-19 VALUE default=0
  ?tf23   bits 20 PSF_ENABLE default=1
  ?tf23 }
  order * aiMod1cmd.aiMod1LpfCfg.C2 aiMod1cmd aiMod2cmd.aiMod2LpfCfg.C2 aiMod2cmd
  order aiMod3cmd.aiMod3LpfCfg.C2 aiMod3cmd aiMod0cmd.aiMod0LpfCfg.C2 aiMod0cmd
