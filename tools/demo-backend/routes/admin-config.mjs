// Endpoints of the admin-config pages.
export default [];
