# The tables of the four AI modifiers of one TF pass: per modifier a factor per category (0 to 31)
# and a weight per confidence level (0 to 7, 32 standing for 1.0). The factor scale is the one
# written into the modifier's command word (64 for modifier 0, 128 for modifier 1).
  u32 aiMod0CatLut[32] default=32
  u32 aiMod0ConfLut[8] default=32
  u32 aiMod1CatLut[32] default=32
  u32 aiMod1ConfLut[8] default=32
  u32 aiMod2CatLut[32] default=32
  u32 aiMod2ConfLut[8] default=32
  u32 aiMod3CatLut[32] default=32
  u32 aiMod3ConfLut[8] default=32
