# The fields of the TF tuning record of one pass, in record order. Version 2 keeps the fields not
# marked ?v1 in the same order and appends its AI modifier fields. Positions and sizes of the LNR
# ellipse rectangle and optical centre are in units of 1/16384 of the image width or height.
  ?v1 u32 use_indications check=max(1) default=0
  u32 disable_luma_ghost_detection check=max(1) default=0
  u32 disable_chroma_ghost_detection check=max(1) default=0
  u32 smear_inputs_for_decisions check=max(1) default=0
  ?v1 u32 use_anr_for_decisions_y check=max(1) default=0
  ?v1 u32 use_anr_for_decisions_c check=max(1) default=0
  u32 enable_lnr check=max(1) default=0
  u32 enable_noise_est_by_luma check=max(1) default=1
  u32 enable_noise_est_by_chroma check=max(1) default=1
  ?v1 u32 padding_by_reflection check=max(1) default=0
  u32 sad_y_calc_mode check=max(3) default=0
  u32 sad_c_calc_mode check=max(1) default=1
  ?v1 u32 is_dci_mode check=max(1) default=0
  u32 indications_affect_fs_decision_also_directly check=max(1) default=0
  u32 apply_fs_rank_filter check=max(1) default=1
  u32 apply_fs_lpf check=max(1) default=1
  u32 is_same_blending_for_all_frequencies check=max(1) default=0
  ?v1 u32 out_of_frame_pixels_confidence check=max(15) default=8
  ?v1 u32 indications_premultiply_factor check=max(16) default=16
  ?v1 u32 invert_temporal_blending_weights check=max(1) default=0
  u32 blending_mode check=max(4) default=0
  ?v1 u32 dither_y check=max(1) default=0
  ?v1 u32 dither_cb check=max(1) default=0
  ?v1 u32 dither_cr check=max(1) default=0
  u32 morph_erode_en check=max(1) default=1
  u32 morph_erode_size check=max(2) default=1
  u32 morph_dilate_en check=max(1) default=1
  u32 morph_dilate_size check=max(2) default=2
  u32 tr_enable check=max(1) default=0
  u32 tr_fs_threshold check=max(63) default=60
  u32 tr_dead_zone check=max(3) default=0
  u32 tr_block_num_y check=range(1,31) default=4
  u32 noise_params_y_ytb[17] check=max(4095) default=100
  u32 noise_params_cb_ytb[17] check=max(1023) default=30
  u32 noise_params_cr_ytb[17] check=max(1023) default=30
  i32 noise_params_y_ctb[8] check=range(-1024,1023) default=0
  i32 noise_params_cb_ctb[8] check=range(-1024,1023) default=0
  i32 noise_params_cr_ctb[8] check=range(-1024,1023) default=0
  ?v1 u32 noise_params_y_uv_limit check=max(511) default=511
  ?v1 u32 noise_params_cb_uv_limit check=max(511) default=511
  ?v1 u32 noise_params_cr_uv_limit check=max(511) default=511
  u32 noise_params_y_top_lim check=max(4095) default=100
  u32 noise_params_cb_top_lim check=max(1023) default=30
  u32 noise_params_cr_top_lim check=max(1023) default=30
  u32 noise_params_y_bot_lim check=max(4095) default=100
  u32 noise_params_cb_bot_lim check=max(1023) default=30
  u32 noise_params_cr_bot_lim check=max(1023) default=30
  u32 fs_decision_params_y_c1[9] check=max(31) default=[0,2,4,6,8,10,12,14,16]
  u32 fs_decision_params_y_c3[9] check=max(63) default=[0,3,7,11,15,19,23,27,31]
  u32 fs_decision_params_oof_y_c1 check=max(31) default=1
  u32 fs_decision_params_oof_y_c3 check=max(63) default=4
  u32 fs_decision_params_c_c1[9] check=max(31) default=[0,2,4,6,8,10,12,14,16]
  u32 fs_decision_params_c_c3[9] check=max(63) default=[0,3,7,11,15,19,23,27,31]
  u32 fs_decision_params_oof_c_c1 check=max(31) default=1
  u32 fs_decision_params_oof_c_c3 check=max(63) default=4
  ?v1 u32 a3_t1_scale_y check=max(31) default=15
  ?v1 u32 a3_t1_scale_c check=max(31) default=15
  ?v1 u32 a3_t2_scale_y check=max(63) default=28
  ?v1 u32 a3_t2_scale_c check=max(63) default=28
  ?v1 u32 a3_t1_offs_y check=max(1023) default=0
  ?v1 u32 a3_t1_offs_c check=max(1023) default=0
  ?v1 u32 a3_t2_offs_y check=max(4095) default=0
  ?v1 u32 a3_t2_offs_c check=max(4095) default=0
  u32 a2_min_y check=max(255) default=25
  u32 a2_max_y check=max(255) default=250
  u32 a2_min_c check=max(255) default=180
  u32 a2_max_c check=max(255) default=250
  u32 a2_slope_y check=max(255) default=114
  u32 a2_slope_c check=max(255) default=36
  u32 fs_to_a1_map_y[9] check=max(255) default=[0,24,49,73,98,123,147,172,197]
  u32 fs_to_a1_map_c[9] check=max(255) default=[0,24,49,73,98,123,147,172,197]
  u32 fs_to_a4_map_y[9] check=max(255) default=[0,24,49,73,98,123,147,172,197]
  u32 fs_to_a4_map_c[9] check=max(255) default=[0,24,49,73,98,123,147,172,197]
  u32 constant_blending_factor_y check=max(255) default=128
  u32 constant_blending_factor_c check=max(255) default=128
  u32 en check=max(1) default=1
  ?v1 u32 lmc_enable check=max(1) default=0
  ?v1 u32 lmc_default_sad_c1 check=max(255) default=10
  ?v1 u32 lmc_default_sad_c2 check=max(255) default=0
  ?v1 u32 lmc_sad_c1 check=max(255) default=30
  ?v1 u32 lmc_sad_c2 check=max(255) default=0
  ?v1 u32 lmc_smoothness_m check=max(255) default=0
  ?v1 u32 lmc_smoothness_a check=max(31) default=16
  ?v1 u32 lmc_max_x check=max(63) default=63
  ?v1 u32 lmc_max_y check=max(63) default=63
  u32 master_en check=max(1) default=1
  ?v1 u32 lnr_opt_center_x check=max(16384) default=8192
  ?v1 u32 lnr_opt_center_y check=max(16384) default=8192
  u32 lnr_ellipses_bounding_rect_w check=range(8192,65535) default=16384
  u32 lnr_ellipses_bounding_rect_h check=range(8192,65535) default=16384
  u32 lnr_lut_y[16] check=max(511) default=128
  u32 lnr_lut_c[16] check=max(511) default=128
  u32 tr_count_percentage_threshold check=max(100) default=pick(passIndex,[50,50,25,25])
  u32 fs_decision_params_y_c2[9] check=max(8191) default=0
  u32 fs_decision_params_oof_y_c2 check=max(8191) default=0
  u32 fs_decision_params_y_c4[9] check=max(16383) default=64
  u32 fs_decision_params_oof_y_c4 check=max(16383) default=16
  u32 fs_decision_params_c_c2[9] check=max(8191) default=0
  u32 fs_decision_params_oof_c_c2 check=max(8191) default=0
  u32 fs_decision_params_c_c4[9] check=max(16383) default=64
  u32 fs_decision_params_oof_c_c4 check=max(16383) default=16
  u32 tr_block_num_x check=range(1,10) default=4
  ?v1 u32 padding_by_reflection_override check=max(1) default=0
  u32 video_first_frame_spatial_nr_percentage check=max(100) default=50
  u32 scene_cut_recovery_time check=max(255) default=128
  u32 is_anr_strength_blender_mode check=max(2) default=0
  u32 anr_final_blender_luma_min_strength_high_freq check=max(256) default=256
  u32 anr_final_blender_luma_min_strength_low_freq check=max(256) default=256
  u32 anr_final_blender_chroma_min_strength_high_freq check=max(256) default=256
  u32 anr_final_blender_chroma_min_strength_low_freq check=max(256) default=256
  ?v1 u32 anr_final_blender_strength_decision_ythr_low check=max(511) default=20
  ?v1 u32 anr_final_blender_strength_decision_ythr_high check=max(1023) default=307
  ?v1 u32 anr_final_blender_strength_decision_cthr_low check=max(511) default=511
  ?v1 u32 anr_final_blender_strength_decision_cthr_high check=max(1023) default=1023
  ?v1 f32 lmc_conf check=range(0.0,65536.0) default=0.0
  ?v1 f32 lmc_irreg check=range(0.0,65536.0) default=0.0
  ?v1 u32 lmc_mv_diff_thr check=max(31) default=1
