"""Operations of the open engine (keypoints, synchronisation, calibration, motion)."""
