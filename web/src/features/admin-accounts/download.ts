// Hands a file to the web view's own download handling: a temporary object URL on a link
// with a download name, clicked once.

// The web view reads the object URL only once the host has accepted the download, which
// happens after the click returns; the URL is released well after that.
export const RELEASE_DELAY_MS = 60_000;

export function offerDownload(bytes: ArrayBuffer, fileName: string, type: string): void {
  // The bytes go into the file as they are: a byte-order mark stays in place.
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_DELAY_MS);
}
