// An alert, whatever brings it: an event of the notification stream, a row the polling
// fallback found, a message of the inbox. The pop-up card, the toast, the voice and the
// remembered target all read these fields.

/** Where an alert leads. */
export interface AlertTarget {
  targetKind?: string;
  targetId?: string | number;
  sceneKey?: string;
}

export interface Alert extends AlertTarget {
  type: string;
  title?: string;
  content?: string;
}
